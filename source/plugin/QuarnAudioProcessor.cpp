#include "QuarnAudioProcessor.h"

#include "../editor/QuarnEditor.h"
#include "Lv2Description.h"
#include "StateCheck.h"
#include "XmlParserGuard.h"

#if JUCE_LINUX
 #include "../editor/WindowManagerAtoms.h"
#endif

#include <cmath>

namespace
{
    struct ParameterSpec
    {
        const char* id;
        const char* name;
        float start, end, step, skew, defaultValue;
        const char* lv2Unit;    // the unit LV2 hosts show; the VST3 parameters carry none
    };

    // The parameter set, in the order the host lists it.
    constexpr ParameterSpec parameterSpecs[] =
    {
        { "spread",  "Spread",  0.0f,   0.1f, 0.001f, 1.0f, 0.1f,   nullptr },
        { "shape",   "Shape",   0.0f,   1.0f, 0.01f,  1.0f, 0.0f,   nullptr },
        { "space",   "Space",   0.0f,   1.0f, 0.01f,  1.0f, 0.4f,   nullptr },
        { "dirt",    "Dirt",    0.0f,   1.0f, 0.01f,  1.0f, 0.0f,   nullptr },
        { "attack",  "Attack",  0.0f,   8.0f, 0.001f, 0.3f, 0.2f,   "units:s" },
        { "release", "Release", 0.0f,   8.0f, 0.001f, 0.3f, 0.6f,   "units:s" },
        { "tone",    "Tone",    0.0f, 100.0f, 1.0f,   1.0f, 100.0f, nullptr },
        { "unison",  "Unison",  4.0f,  64.0f, 1.0f,   0.5f, 32.0f,  nullptr },
        { "master",  "master", -12.0f,  3.0f, 0.01f,  1.0f, 0.0f,   "units:db" },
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

    /*  Mends two faults of the framework's loading before the tree state takes a loaded tree.
        A parameter that the tree leaves out keeps its value, but the child that the framework
        adds for it carries no value, so the next save would lose that value: such children are
        added here, at the end in the order of the IDs as the framework would, with the current
        value. And a value that reads as NaN would pass the range's clamp and make the parameter
        NaN: like any other text that is not a number, it reads as 0.
    */
    void mendLoadedTree (juce::ValueTree& loaded, const juce::AudioProcessorValueTreeState& treeState)
    {
        static const juce::Identifier idProperty ("id"), valueProperty ("value");

        for (auto child : loaded)
            if (treeState.getParameter (child[idProperty].toString()) != nullptr
                 && child.hasProperty (valueProperty)
                 && std::isnan ((float) child[valueProperty]))
                child.setProperty (valueProperty, 0.0, nullptr);

        juce::StringArray ids;

        for (const auto& p : parameterSpecs)
            ids.add (p.id);

        ids.sort (false);

        for (const auto& id : ids)
            if (! loaded.getChildWithProperty (idProperty, id).isValid())
                loaded.appendChild (juce::ValueTree ("PARAM", { { idProperty, id },
                                                                { valueProperty, (double) getCurrentValue (treeState, id) } }),
                                    nullptr);
    }

    // Each unit of master is a tenth of a decade in amplitude: 10^(m / 10), not 10^(m / 20).
    float masterGainFor (float master)
    {
        return (float) std::pow (10.0, (double) (master / 10.0f));
    }

    // The reverb's settings for one `space` amount: room size, damping and wet/dry balance all follow it.
    juce::Reverb::Parameters reverbParametersFor (float space)
    {
        const auto amount = space * 0.8f;

        juce::Reverb::Parameters parameters;
        parameters.roomSize   = amount + 0.2f;
        parameters.damping    = 0.8f - space * 0.7f;
        parameters.wetLevel   = amount;
        parameters.dryLevel   = 1.0f - amount;
        parameters.width      = 1.0f;
        parameters.freezeMode = 0.0f;
        return parameters;
    }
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
    receivedMidi.prepare();
    reverbTailEnd.prepare (sampleRate, ReverbTailEnd::getUnheardTailSeconds (sampleRate,
                                                                             (float) numVoices * SuperSawVoice::loudestOutput,
                                                                             reverbParametersFor (0.0f).roomSize,
                                                                             reverbParametersFor (1.0f).wetLevel));
    pendingSpace.store (std::numeric_limits<float>::quiet_NaN());
    setReverbAtOnce (getCurrentValue (treeState, "space"));
    processedSincePrepare = false;
}

void QuarnAudioProcessor::releaseResources()
{
}

void QuarnAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto numSamples = buffer.getNumSamples();

    // Without a sample rate from prepareToPlay the voices cannot play: a host that processes
    // before activating the plug-in gets silence.
    if (synth.getSampleRate() <= 0.0)
    {
        buffer.clear();
        return;
    }

    // A state or setting that came before the first block is in force from its first sample, as
    // if it had been there when processing was prepared; later changes glide.
    const auto space = pendingSpace.exchange (std::numeric_limits<float>::quiet_NaN());

    if (! std::isnan (space))
    {
        if (processedSincePrepare)
            updateReverb (space);
        else
            setReverbAtOnce (space);
    }

    processedSincePrepare = true;

    const auto masterGain = masterGainFor (getCurrentValue (treeState, "master"));

    buffer.clear();

    // With no voice sounding and no event to start one, the voices add nothing to the block.
    const auto& midi = receivedMidi.screen (midiMessages);
    const auto voicesWereSilent = midi.isEmpty() && ! synth.isSounding();
    synth.renderNextBlock (buffer, midi, 0, numSamples);
    lastBlockSkipped = false;

    if (buffer.getNumChannels() >= 2)
    {
        // Where the voices' last sound in this block ends; the rest of the block is the reverb's alone.
        auto silentFrom = numSamples;

        if (voicesWereSilent && ! synth.isSounding())
            silentFrom = 0;

        while (silentFrom > 0 && buffer.getSample (0, silentFrom - 1) == 0.0f && buffer.getSample (1, silentFrom - 1) == 0.0f)
            --silentFrom;

        // After the tail's end the reverb holds only zeros, and once its gains have stopped
        // gliding it turns a silent block into exact zeros, which the gain keeps: the cleared
        // block is the result. The tail's end still sees the block, to keep its own time.
        if (skipsSilentBlocks && silentFrom == 0 && reverbTailEnd.hasEnded() && ! reverbTailEnd.isGliding())
        {
            reverbTailEnd.process (buffer, silentFrom, masterGain);
            lastBlockSkipped = true;
            return;
        }

        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

        if (reverbTailEnd.process (buffer, silentFrom, masterGain))
            reverb.reset();
    }

    buffer.applyGain (masterGain);
}

// The time after the last note-off within which the sound has ended in exact silence at the
// current settings: the voices' release, then the reverb's tail down to where it ends (see
// ReverbTailEnd). Never less than hosts and saved projects were told before, release + 5 x space.
double QuarnAudioProcessor::getTailLengthSeconds() const
{
    const auto release = getCurrentValue (treeState, "release");
    const auto space = getCurrentValue (treeState, "space");
    const auto sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    auto longest = SuperSawVoice::getLongestReleaseSeconds (release, sampleRate);

    // At space 0 the reverb adds nothing to the output.
    if (space > 0.0f)
        longest += ReverbTailEnd::getLongestTailSeconds (sampleRate,
                                                         (float) numVoices * SuperSawVoice::loudestOutput,
                                                         reverbParametersFor (space).roomSize,
                                                         reverbParametersFor (1.0f).wetLevel,
                                                         masterGainFor (getCurrentValue (treeState, "master")));

    return juce::jmax ((double) release + 5.0 * (double) space, longest);
}

bool QuarnAudioProcessor::acceptsMidi() const   { return true; }
bool QuarnAudioProcessor::producesMidi() const  { return false; }
bool QuarnAudioProcessor::isMidiEffect() const  { return false; }

juce::AudioProcessorEditor* QuarnAudioProcessor::createEditor()
{
   #if JUCE_LINUX
    // The plug-in connects to the X display only for its editor: here, for the first one, with
    // the window-manager atoms in place before the framework connects.
    quarn::openDisplayWithWindowManagerAtoms();
   #endif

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

void QuarnAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = treeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void QuarnAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto loaded = readState (data, sizeInBytes);

    if (loaded.isValid())
        treeState.replaceState (loaded);
}

bool QuarnAudioProcessor::takesState (const void* data, int sizeInBytes) const
{
    return readState (data, sizeInBytes).isValid();
}

juce::ValueTree QuarnAudioProcessor::readState (const void* data, int sizeInBytes) const
{
    if (! isSafeToParse (getDocumentBytes (data, sizeInBytes)))
        return {};

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (treeState.state.getType()))
        return {};

    auto loaded = juce::ValueTree::fromXml (*xml);

    if (repeatsAPropertyName (loaded))
        return {};

    mendLoadedTree (loaded, treeState);

    return savesWithinTheBounds (loaded) ? loaded : juce::ValueTree();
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
    reverb.setParameters (reverbParametersFor (space));

    // The wet level is space x 0.8, so space is its share of the largest.
    reverbTailEnd.wetShareChanged (space);
}

void QuarnAudioProcessor::setReverbAtOnce (float space)
{
    updateReverb (space);

    // Setting the rate puts the framework's reverb at its new settings at once, with its
    // buffers cleared; the tail's end follows it. At the same rate it allocates nothing.
    reverb.setSampleRate (synth.getSampleRate());
    reverbTailEnd.restart();
}

//==============================================================================
bool takesState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (const auto* quarn = dynamic_cast<const QuarnAudioProcessor*> (&processor))
        return quarn->takesState (data, sizeInBytes);

    return true;
}

const char* getLv2Unit (const juce::String& parameterId)
{
    for (const auto& p : parameterSpecs)
        if (parameterId == p.id)
            return p.lv2Unit;

    return nullptr;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuarnAudioProcessor();
}
