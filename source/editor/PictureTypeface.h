#pragma once

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

namespace juce
{
    /*  The framework's own hook (juce_Font.cpp) through which a font with no typeface of its own
        gets one; a look-and-feel points it at the default look-and-feel, which belongs to the
        Desktop.
    */
    extern Typeface::Ptr (*juce_getTypefaceForFont) (const Font&);
}

/** For a program that draws pictures off screen: while one of these exists, every font the
    framework draws takes the typeface that Quarn embeds, DejaVu Sans, as it does in the editor
    through QuarnLookAndFeel, so the pictures' text is the same whatever fonts the machine has.

    It needs no look-and-feel. A look-and-feel finds its typefaces through the framework's
    default one, and that builds the framework's Desktop, which connects to the X display that
    DISPLAY names and asks the desktop for its dark mode through a child process: a picture
    needs neither. Create one around the drawing, with no look-and-feel created meanwhile (each
    one points the hook back at the default look-and-feel); one at a time.
*/
class PictureTypeface
{
public:
    PictureTypeface()
        : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSans_ttf, (size_t) BinaryData::DejaVuSans_ttfSize)),
          previousHook (juce::juce_getTypefaceForFont)
    {
        jassert (current == nullptr);
        current = this;
        juce::juce_getTypefaceForFont = getTypeface;

        // Faces the framework found before would otherwise still be handed out from its cache.
        juce::Typeface::clearTypefaceCache();
    }

    ~PictureTypeface()
    {
        juce::juce_getTypefaceForFont = previousHook;
        current = nullptr;
        juce::Typeface::clearTypefaceCache();
    }

private:
    static juce::Typeface::Ptr getTypeface (const juce::Font&)
    {
        return current->typeface;
    }

    inline static PictureTypeface* current = nullptr;

    const juce::Typeface::Ptr typeface;
    juce::Typeface::Ptr (*const previousHook) (const juce::Font&);

    JUCE_DECLARE_NON_COPYABLE (PictureTypeface)
};
