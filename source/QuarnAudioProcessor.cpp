#include "QuarnAudioProcessor.h"

#include "QuarnEditor.h"

#include <cmath>

namespace
{
    struct ParameterSpec
    {
        const char* id;
        const char* name;
        float start, end, step, skew, defaultValue;
    };

    // The parameter set, in the order the host lists it.
    constexpr ParameterSpec parameterSpecs[] =
    {
        { "spread",  "Spread",  0.0f,   0.1f, 0.001f, 1.0f, 0.1f },
        { "shape",   "Shape",   0.0f,   1.0f, 0.01f,  1.0f, 0.0f },
        { "space",   "Space",   0.0f,   1.0f, 0.01f,  1.0f, 0.4f },
        { "dirt",    "Dirt",    0.0f,   1.0f, 0.01f,  1.0f, 0.0f },
        { "attack",  "Attack",  0.0f,   8.0f, 0.001f, 0.3f, 0.2f },
        { "release", "Release", 0.0f,   8.0f, 0.001f, 0.3f, 0.6f },
        { "tone",    "Tone",    0.0f, 100.0f, 1.0f,   1.0f, 100.0f },
        { "unison",  "Unison",  4.0f,  64.0f, 1.0f,   0.5f, 32.0f },
        { "master",  "master", -12.0f,  3.0f, 0.01f,  1.0f, 0.0f },
    };

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto& p : parameterSpecs)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p.id },
                                                                     p.name,
                                                                     juce::NormalisableRange<float> (p.start, p.end, p.step, p.skew),
                                                                     p.defaultValue));
        return layout;
    }
}

float getCurrentValue (const juce::AudioProcessorValueTreeState& treeState, juce::StringRef parameterID)
{
    const auto* parameter = treeState.getParameter (parameterID);
    return parameter->convertFrom0to1 (parameter->getValue());
}

//==============================================================================
QuarnAudioProcessor::QuarnAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      treeState (*this, nullptr, "state", createParameterLayout())
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SuperSawVoice (treeState));

    synth.addSound (new SuperSawSound());

    treeState.addParameterListener ("space", this);
}

QuarnAudioProcessor::~QuarnAudioProcessor() = default;

const juce::String QuarnAudioProcessor::getName() const
{
    return "Quarn";
}

void QuarnAudioProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
    pendingSpace.store (std::numeric_limits<float>::quiet_NaN());
    updateReverb (getCurrentValue (treeState, "space"));
}

void QuarnAudioProcessor::releaseResources()
{
}

void QuarnAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto numSamples = buffer.getNumSamples();

    const auto space = pendingSpace.exchange (std::numeric_limits<float>::quiet_NaN());

    if (! std::isnan (space))
        updateReverb (space);

    buffer.clear();
    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);

    if (buffer.getNumChannels() >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    // Each unit of master is a tenth of a decade in amplitude: 10^(m / 10), not 10^(m / 20).
    const auto master = getCurrentValue (treeState, "master");
    buffer.applyGain ((float) std::pow (10.0, (double) (master / 10.0f)));
}

double QuarnAudioProcessor::getTailLengthSeconds() const
{
    return (double) getCurrentValue (treeState, "release") + 5.0 * (double) getCurrentValue (treeState, "space");
}

bool QuarnAudioProcessor::acceptsMidi() const   { return true; }
bool QuarnAudioProcessor::producesMidi() const  { return false; }
bool QuarnAudioProcessor::isMidiEffect() const  { return false; }

juce::AudioProcessorEditor* QuarnAudioProcessor::createEditor()
{
    return new QuarnEditor (*this);
}

bool QuarnAudioProcessor::hasEditor() const
{
    return true;
}

int QuarnAudioProcessor::getNumPrograms()                                 { return 1; }
int QuarnAudioProcessor::getCurrentProgram()                              { return 0; }
void QuarnAudioProcessor::setCurrentProgram (int)                         {}
const juce::String QuarnAudioProcessor::getProgramName (int)              { return "Default Program"; }
void QuarnAudioProcessor::changeProgramName (int, const juce::String&)    {}

void QuarnAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void QuarnAudioProcessor::setStateInformation (const void*, int)
{
}

bool QuarnAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.outputBuses.isEmpty() && layouts.getMainOutputChannels() == 2;
}

void QuarnAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "space")
        pendingSpace.store (newValue);
}

void QuarnAudioProcessor::updateReverb (float space)
{
    const auto amount = space * 0.8f;

    juce::Reverb::Parameters parameters;
    parameters.roomSize   = amount + 0.2f;
    parameters.damping    = 0.8f - space * 0.7f;
    parameters.wetLevel   = amount;
    parameters.dryLevel   = 1.0f - amount;
    parameters.width      = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuarnAudioProcessor();
}
