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

QuarnLookAndFeel::~QuarnLookAndFeel()
{
    if (&getDefaultLookAndFeel() == this)
        setDefaultLookAndFeel (nullptr);

    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr QuarnLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return typeface;
}
