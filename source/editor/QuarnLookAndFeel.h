#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of everything Quarn draws: the framework's own look, with every text in one
    typeface, DejaVu Sans, compiled into the binary. No picture then depends on the fonts of the
    machine that draws it, nor on how the framework picks among them.

    The framework asks the default look-and-feel for the typeface of each font it draws; while
    one of these exists, it is that default, and answers every font, of any name or style, with
    the embedded face. Share one through a juce::SharedResourcePointer in every editor. Making it
    the default makes the framework's Desktop, which connects to the X display: a picture drawn
    off screen takes the same face through PictureTypeface instead.
*/
class QuarnLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    QuarnLookAndFeel();
    ~QuarnLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    const juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnLookAndFeel)
};
