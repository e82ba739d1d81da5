#include "../../source/plugin/QuarnAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    void setParameter (QuarnAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A voice that adds a fixed ramp while a note is held, so the chain behind the voices
    // (reverb and master gain) has a known input.
    struct RampVoice  : juce::SynthesiserVoice
    {
        bool canPlaySound (juce::SynthesiserSound*) override                   { return true; }
        void startNote (int, float, juce::SynthesiserSound*, int) override     {}
        void stopNote (float, bool) override                                   { clearCurrentNote(); }
        void pitchWheelMoved (int) override                                    {}
        void controllerMoved (int, int) override                               {}

        void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int num) override
        {
            if (! isVoiceActive())
                return;

            for (int i = start; i < start + num; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.addSample (channel, i, 0.001f * (float) (i + 1) * (channel == 0 ? 1.0f : -0.5f));
        }
    };

    struct AnySound  : juce::SynthesiserSound
    {
        bool appliesToNote (int) override      { return true; }
        bool appliesToChannel (int) override   { return true; }
    };

    void playRamps (QuarnAudioProcessor& processor)
    {
        processor.synth.clearVoices();
        processor.synth.clearSounds();
        processor.synth.addVoice (new RampVoice());
        processor.synth.addSound (new AnySound());
    }

    juce::AudioBuffer<float> renderHeldRamp (float master)
    {
        QuarnAudioProcessor processor;
        playRamps (processor);
        setParameter (processor, "master", master);
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor.processBlock (buffer, midi);
        return buffer;
    }
}

TEST (Processor, NameProgramsAndDeclarations)
{
    QuarnAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quarn");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    for (int index : { -1, 0, 1, 7 })
        EXPECT_EQ (processor.getProgramName (index), "Default Program");

    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, AcceptsOnlyATwoChannelMainOutput)
{
    using Set = juce::AudioChannelSet;
    struct Case { juce::Array<Set> outputs; juce::Array<Set> inputs; bool accepted; };

    const Case cases[] =
    {
        { { Set::stereo() },                    {},               true },
        { { Set::stereo() },                    { Set::mono() },  true },
        { { Set::canonicalChannelSet (2) },     {},               true },
        { { Set::discreteChannels (2) },        {},               true },
        { { Set::stereo(), Set::mono() },       {},               true },
        { { Set::mono() },                      {},               false },
        { {},                                   {},               false },
        { {},                                   { Set::stereo() }, false },
        { { Set::createLCR() },                 {},               false },
        { { Set::quadraphonic() },              {},               false },
        { { Set::disabled() },                  {},               false },
    };

    QuarnAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses = c.outputs;
        layout.inputBuses = c.inputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << "outputs " << c.outputs.size() << ", first has "
            << (c.outputs.isEmpty() ? 0 : c.outputs[0].size()) << " channels";
    }
}

TEST (Processor, TailCoversTheReverbsDecayAndIsNeverLessThanReleasePlusFiveTimesSpace)
{
    struct Case { float release, space; };
    const Case cases[] = { { 0.6f, 0.4f }, { 8.0f, 1.0f }, { 0.0f, 0.0f }, { 1.5f, 0.25f }, { 0.0f, 1.0f }, { 5.0f, 0.0f } };

    QuarnAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "release " << c.release << ", space " << c.space);
        setParameter (processor, "release", c.release);
        setParameter (processor, "space", c.space);
        setParameter (processor, "master", 0.0f);
        const auto tail = processor.getTailLengthSeconds();
        EXPECT_GE (tail, c.release + 5.0 * c.space - 1e-6);

        if (c.space == 0.0f)
        {
            // No reverb to hear: the voices' release, and up to 1.5 % for the envelope's rounding
            // at 5 s and 48 kHz.
            EXPECT_LE (tail, c.release * 1.02);
            continue;
        }

        // The reverb's tail is longer at a louder master, whose end level lies lower, and no
        // shorter at a quieter one.
        setParameter (processor, "master", 3.0f);
        EXPECT_GT (processor.getTailLengthSeconds(), tail);
        setParameter (processor, "master", -12.0f);
        EXPECT_EQ (processor.getTailLengthSeconds(), tail);
    }

    // Larger rooms ring longer.
    setParameter (processor, "release", 0.0f);
    setParameter (processor, "master", 0.0f);
    auto previous = 0.0;

    for (int step = 1; step <= 10; ++step)
    {
        setParameter (processor, "space", (float) step / 10.0f);
        EXPECT_GT (processor.getTailLengthSeconds(), previous) << "space " << (float) step / 10.0f;
        previous = processor.getTailLengthSeconds();
    }
}

TEST (Processor, SpaceMapsOntoTheReverbSettings)
{
    struct Case { float space, roomSize, damping, wetLevel, dryLevel; };
    const Case cases[] =
    {
        { 0.0f, 0.2f,  0.8f,  0.0f,  1.0f },
        { 0.4f, 0.52f, 0.52f, 0.32f, 0.68f },
        { 1.0f, 1.0f,  0.1f,  0.8f,  0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.space);
        QuarnAudioProcessor processor;
        EXPECT_FLOAT_EQ (processor.reverb.getParameters().roomSize, 0.5f);   // framework default until prepared

        setParameter (processor, "space", c.space);
        processor.prepareToPlay (48000.0, 512);

        const auto parameters = processor.reverb.getParameters();
        EXPECT_NEAR (parameters.roomSize, c.roomSize, 1e-6f);
        EXPECT_NEAR (parameters.damping,  c.damping,  1e-6f);
        EXPECT_NEAR (parameters.wetLevel, c.wetLevel, 1e-6f);
        EXPECT_NEAR (parameters.dryLevel, c.dryLevel, 1e-6f);
        EXPECT_EQ (parameters.width, 1.0f);
        EXPECT_EQ (parameters.freezeMode, 0.0f);
    }
}

TEST (Processor, SpaceChangedWhileRunningReachesTheReverbByTheNextBlock)
{
    QuarnAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    setParameter (processor, "space", 1.0f);
    EXPECT_NEAR (processor.reverb.getParameters().wetLevel, 0.32f, 1e-6f);   // not written from this thread

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (processor.reverb.getParameters().wetLevel, 0.8f, 1e-6f);
    EXPECT_NEAR (processor.reverb.getParameters().roomSize, 1.0f, 1e-6f);
}

namespace
{
    // How `space` 0.7 reaches a processor prepared at 0.4, relative to its first block.
    enum class SpaceArrives { beforePrepare, asStateAfterPrepare, asParameterAfterPrepare, afterSilentBlocks };

    /** The held ramp over four blocks of 256 samples at `space` 0.7, from the block in which
        the note starts: the first, or after 1024 samples of silence (longer than the reverb's
        10 ms glide), where the space arrives for afterSilentBlocks and settles for the others.
    */
    std::vector<float> renderRampAtSpace (SpaceArrives arrives, bool afterSilence)
    {
        QuarnAudioProcessor processor, saved;
        setParameter (saved, "space", 0.7f);
        juce::MemoryBlock state;
        saved.getStateInformation (state);

        playRamps (processor);

        if (arrives == SpaceArrives::beforePrepare)
            processor.setStateInformation (state.getData(), (int) state.getSize());

        processor.prepareToPlay (48000.0, 256);

        if (arrives == SpaceArrives::asStateAfterPrepare)
            processor.setStateInformation (state.getData(), (int) state.getSize());
        else if (arrives == SpaceArrives::asParameterAfterPrepare)
            setParameter (processor, "space", 0.7f);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer none;

        for (int block = 0; afterSilence && block < 4; ++block)
            processor.processBlock (buffer, none);

        if (arrives == SpaceArrives::afterSilentBlocks)
            setParameter (processor, "space", 0.7f);

        std::vector<float> samples;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        for (int block = 0; block < 4; ++block)
        {
            processor.processBlock (buffer, midi);
            midi.clear();

            for (int channel = 0; channel < 2; ++channel)
                samples.insert (samples.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + 256);
        }

        return samples;
    }
}

// A state or `space` that comes before the first block is in force from its first sample, as
// if it had been there all along: no glide from the settings of before. Once blocks run, a change
// glides over 10 ms, so the note then meets the reverb's gains on their way.
TEST (Processor, SpaceFromBeforeTheFirstBlockIsInForceAtOnceAndLaterChangesGlide)
{
    const auto settled = renderRampAtSpace (SpaceArrives::beforePrepare, true);

    for (const auto arrives : { SpaceArrives::beforePrepare, SpaceArrives::asStateAfterPrepare, SpaceArrives::asParameterAfterPrepare })
    {
        SCOPED_TRACE ((int) arrives);
        EXPECT_TRUE (renderRampAtSpace (arrives, false) == settled);
        EXPECT_TRUE (renderRampAtSpace (arrives, true) == settled);
    }

    const auto gliding = renderRampAtSpace (SpaceArrives::afterSilentBlocks, true);
    ASSERT_EQ (gliding.size(), settled.size());
    EXPECT_FALSE (gliding == settled);

    // The glide is over after 10 ms (480 samples), but what the reverb took in meanwhile rings on.
    float largestDifference = 0.0f;

    for (size_t i = 0; i < gliding.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (gliding[i] - settled[i]));

    EXPECT_GT (largestDifference, 1.0e-4f);
}

// The framework's reverb as this test compiles it, run beside the processor on the same input,
// gives the processor's output to the bit: the tests that run the reverb themselves run the one
// the plug-in ships, its denormal guard included, on every CPU.
TEST (Processor, ReverbIsTheOneTheTestsCompile)
{
    constexpr int blockSize = 256, numBlocks = 40;
    QuarnAudioProcessor processor;
    playRamps (processor);
    setParameter (processor, "space", 1.0f);
    setParameter (processor, "master", 0.0f);
    processor.prepareToPlay (48000.0, blockSize);

    juce::Reverb reverb;
    bool reverbPrepared = false;

    juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize);
    int differences = 0;
    float largestWet = 0.0f;

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        processor.processBlock (buffer, midi);

        // The settings the processor put its reverb at before its first block, at once.
        if (! reverbPrepared)
        {
            reverb.setParameters (processor.reverb.getParameters());
            reverb.setSampleRate (48000.0);
            reverbPrepared = true;
        }

        for (int i = 0; i < blockSize; ++i)
        {
            expected.setSample (0, i, 0.001f * (float) (i + 1));
            expected.setSample (1, i, -0.0005f * (float) (i + 1));
        }

        reverb.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto got = buffer.getSample (channel, i), want = expected.getSample (channel, i);
                differences += std::memcmp (&got, &want, sizeof (float)) != 0 ? 1 : 0;

                // What the reverb adds to the dry ramp (dry level 0.2, which the reverb doubles).
                const auto dry = 0.4f * (channel == 0 ? 0.001f : -0.0005f) * (float) (i + 1);
                largestWet = std::max (largestWet, std::abs (got - dry));
            }
        }
    }

    EXPECT_GT (largestWet, 0.01f) << "the reverb is heard";
    EXPECT_EQ (differences, 0) << "of " << 2 * blockSize * numBlocks << " samples";
}

TEST (Processor, MasterGainIsTenToTheMasterOverTen)
{
    const auto unity = renderHeldRamp (0.0f);
    ASSERT_GT (unity.getMagnitude (0, 256), 0.01f);

    struct Case { float master; double factor; };
    const Case cases[] = { { -12.0f, std::pow (10.0, -1.2) }, { 3.0f, std::pow (10.0, 0.3) }, { -4.5f, std::pow (10.0, -0.45) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.master);
        const auto scaled = renderHeldRamp (c.master);
        const auto gain = (float) std::pow (10.0, (double) (c.master / 10.0f));
        EXPECT_NEAR (gain, c.factor, 1e-6);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (scaled.getSample (channel, i), unity.getSample (channel, i) * gain) << "sample " << i;
    }
}

TEST (Processor, HostAudioInTheBufferNeverReachesTheOutput)
{
    QuarnAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (channel, i, 0.5f * std::sin ((float) i * 0.1f));

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), 0.0f);
    }
}
