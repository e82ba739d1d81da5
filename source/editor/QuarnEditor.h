#pragma once

#include "../plugin/QuarnAudioProcessor.h"
#include "QuarnLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>

/** The plug-in's window: a fixed 500 x 400 view showing the background picture, one control
    per parameter and two links to web pages.

    Every position is set once, in the constructor; the controls are bound to their parameters
    by slider attachments, so the editor itself holds no value and never reads a parameter.
*/
class QuarnEditor  : public juce::AudioProcessorEditor
{
public:
    explicit QuarnEditor (QuarnAudioProcessor&);
    ~QuarnEditor() override;

    void paint (juce::Graphics&) override;

private:
    // The slider is declared first, so the attachment is taken down while its slider still exists.
    struct ParameterControl
    {
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void addParameterControl (const std::string& parameterID,
                              juce::Slider::SliderStyle style,
                              int x, int y, int width, int height,
                              const std::string& suffix);

    // First, so it outlives the controls; while it exists it is the default look-and-feel, so
    // every editor in the process shares it, its colours and its typeface.
    juce::SharedResourcePointer<QuarnLookAndFeel> lookAndFeel;
    QuarnAudioProcessor& processorRef;
    std::map<std::string, ParameterControl> controls;
    juce::HyperlinkButton makerLink;
    juce::HyperlinkButton artistLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnEditor)
};
