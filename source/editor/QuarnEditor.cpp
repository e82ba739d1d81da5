#include "QuarnEditor.h"

#include "BinaryData.h"

QuarnEditor::QuarnEditor (QuarnAudioProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p)
{
    // Without a parent or a look-and-feel of its own, this is the shared default, Quarn's, so
    // every editor in the process shows the same slider colours.
    auto& sharedLookAndFeel = getLookAndFeel();
    const auto track = juce::Colours::grey.darker (0.4f);
    sharedLookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colours::grey);
    sharedLookAndFeel.setColour (juce::Slider::trackColourId, track);
    sharedLookAndFeel.setColour (juce::Slider::backgroundColourId, track.withAlpha (0.5f));
    sharedLookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, track.withAlpha (0.5f));
    sharedLookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, track);

    setSize (500, 400);
    setResizable (false, false);

    // Five columns of 100 pixels: sliders and knobs in the upper band, bars in the lower one.
    addParameterControl ("shape",   juce::Slider::LinearVertical,                   0, 100, 100, 200, "");
    addParameterControl ("spread",  juce::Slider::LinearVertical,                 100, 100, 100, 200, "");
    addParameterControl ("attack",  juce::Slider::RotaryHorizontalVerticalDrag,   200, 100, 100, 100, "");
    addParameterControl ("release", juce::Slider::RotaryHorizontalVerticalDrag,   200, 200, 100, 100, "");
    addParameterControl ("dirt",    juce::Slider::LinearVertical,                 300, 100, 100, 200, "");
    addParameterControl ("space",   juce::Slider::LinearVertical,                 400, 100, 100, 200, "");
    addParameterControl ("tone",    juce::Slider::LinearBar,                        0, 350, 100,  30, "%");
    addParameterControl ("unison",  juce::Slider::LinearBar,                      100, 350, 100,  30, "");
    addParameterControl ("master",  juce::Slider::LinearBar,                      400, 350, 100,  30, "dB");

    makerLink.setURL (juce::URL (QUARN_MAKER_URL));
    makerLink.setButtonText ("Osterin");
    makerLink.setBounds (300, 10, 100, 20);

    artistLink.setURL (juce::URL (QUARN_ARTIST_URL));
    artistLink.setButtonText ("Aldmere");
    artistLink.setBounds (400, 10, 100, 20);

    addAndMakeVisible (makerLink);
    addAndMakeVisible (artistLink);
}

QuarnEditor::~QuarnEditor() = default;

void QuarnEditor::paint (juce::Graphics& g)
{
    // The image cache decodes the picture once and hands back the cached copy afterwards.
    const auto picture = juce::ImageCache::getFromMemory (BinaryData::ui_png, BinaryData::ui_pngSize);
    g.drawImageAt (picture, 0, 0, false);
}

void QuarnEditor::addParameterControl (const std::string& parameterID,
                                       juce::Slider::SliderStyle style,
                                       int x, int y, int width, int height,
                                       const std::string& suffix)
{
    auto slider = std::make_unique<juce::Slider>();

    // Attached first: the slider takes the parameter's range, value, text form and default from it.
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.treeState,
                                                                                               juce::String (parameterID),
                                                                                               *slider);
    slider->setSliderStyle (style);
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 70, 20);
    slider->setTextValueSuffix (juce::String (suffix));
    slider->setBounds (x, y, width, height);
    addAndMakeVisible (*slider);

    // Erasing first takes an old entry down in member order, its attachment before its slider.
    controls.erase (parameterID);
    controls.emplace (parameterID, ParameterControl { std::move (slider), std::move (attachment) });
}
