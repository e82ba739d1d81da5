#include "QuarnLookAndFeel.h"

#include "BinaryData.h"

QuarnLookAndFeel::QuarnLookAndFeel()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSans_ttf,
                                                         (size_t) BinaryData::DejaVuSans_ttfSize))
{
    setDefaultLookAndFeel (this);

    // Faces the framework found before would otherwise still be handed out from its cache.
    juce::Typeface::clearTypefaceCache();
}

// The framework holds its default by a weak reference, which this clears: the framework's own
// default is back, and no component still on the desktop is told of the change while an editor
// that held this is being taken down.
QuarnLookAndFeel::~QuarnLookAndFeel()
{
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr QuarnLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return typeface;
}
