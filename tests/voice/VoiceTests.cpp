#include "../../source/plugin/QuarnAudioProcessor.h"
#include "../../source/dsp/SuperSawVoice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // Voices on a synthesiser of their own, listening to a real processor's tree, so their
    // output is seen without the reverb and master gain. Spread 0 makes the detuning exact;
    // five oscillators of a shaped saw mixed with the sine never cancel out exactly.
    struct VoiceRig
    {
        explicit VoiceRig (int numVoices = 1)
        {
            for (int i = 0; i < numVoices; ++i)
                synth.addVoice (new SuperSawVoice (processor.treeState));

            synth.addSound (new SuperSawSound());
            synth.setCurrentPlaybackSampleRate (sampleRate);

            for (const auto& [id, value] : { std::pair { "spread", 0.0f }, { "attack", 0.0f }, { "unison", 5.0f },
                                            { "shape", 0.3f }, { "tone", 70.0f }, { "dirt", 0.0f } })
                set (id, value);
        }

        void set (const char* id, float value)
        {
            auto* parameter = processor.treeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        SuperSawVoice& voice (int index)
        {
            return *dynamic_cast<SuperSawVoice*> (synth.getVoice (index));
        }

        juce::AudioBuffer<float> render (const juce::MidiBuffer& midi = {}, float fill = 0.0f, int numSamples = blockSize)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            buffer.clear();

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), fill, numSamples);

            synth.renderNextBlock (buffer, midi, 0, numSamples);
            return buffer;
        }

        QuarnAudioProcessor processor;   // declared first: the voices must not outlive its tree
        juce::Synthesiser synth;
    };

    juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        juce::MidiBuffer midi;

        for (const auto& [message, offset] : events)
            midi.addEvent (message, offset);

        return midi;
    }

    const auto noteOn69 = midiOf ({ { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0 } });

    bool isSilent (const juce::AudioBuffer<float>& buffer, int start, int end, float fill = 0.0f)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < end; ++i)
                if (buffer.getSample (channel, i) != fill)
                    return false;

        return true;
    }

    bool isSoundingThroughout (const juce::AudioBuffer<float>& buffer, int start, int end)
    {
        for (int i = start; i < end; ++i)
            if (buffer.getSample (0, i) == 0.0f && buffer.getSample (1, i) == 0.0f)
                return false;

        return true;
    }
}

TEST (SoftClip, CubicInsideUnitRangeAndFourThirdsOutside)
{
    const std::pair<float, float> cases[] =
    {
        { -2.0f, -4.0f / 3.0f }, { -1.0f, -4.0f / 3.0f }, { -0.5f, -11.0f / 12.0f }, { 0.0f, 0.0f },
        { 0.25f, 2.0f * (0.25f - 0.015625f / 3.0f) }, { 0.5f, 11.0f / 12.0f }, { 1.0f, 4.0f / 3.0f },
        { 1.0001f, 4.0f / 3.0f }, { 2.0f, 4.0f / 3.0f }, { 1.0e9f, 4.0f / 3.0f },
    };

    for (const auto& [x, expected] : cases)
        EXPECT_FLOAT_EQ (softClip (x), expected) << x;

    EXPECT_EQ (softClip (1.5f), 1.3333334f);
    EXPECT_EQ (softClip (-1.5f), -1.3333334f);
}

// Four squares at the first sample sum to -4/3 on the left and +4/3 on the right (see the
// bank's tests); with attack 0 the envelope is 1 from the first sample.
TEST (SuperSawVoice, FirstSampleIsClippedDrivenSumTimesVelocityLevelAtAttackZero)
{
    struct Case { float dirt; juce::uint8 velocity; float level; float clipped; };

    const Case cases[] =
    {
        { 0.0f, 127, 0.06f,                            2.0f * (2.0f / 3.0f - 8.0f / 81.0f) },   // drive 0.5: clip (2/3)
        { 1.0f, 127, 0.06f,                            4.0f / 3.0f },                          // drive 10.5: clipped hard
        { 0.0f, 1,   1.0f / 127.0f * 0.04f + 0.02f,    2.0f * (2.0f / 3.0f - 8.0f / 81.0f) },
        { 0.0f, 64,  64.0f / 127.0f * 0.04f + 0.02f,   2.0f * (2.0f / 3.0f - 8.0f / 81.0f) },
        { 0.1f, 100, 100.0f / 127.0f * 0.04f + 0.02f,  4.0f / 3.0f },                          // drive 1.5: 2 > 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dirt) + " dirt, velocity " + juce::String (c.velocity));
        VoiceRig rig;
        rig.set ("unison", 4.0f);
        rig.set ("shape", 1.0f);
        rig.set ("tone", 100.0f);
        rig.set ("dirt", c.dirt);
        const auto output = rig.render (midiOf ({ { juce::MidiMessage::noteOn (1, 69, c.velocity), 0 } }));
        EXPECT_NEAR (output.getSample (0, 0), -c.clipped * c.level, 1e-6f);
        EXPECT_NEAR (output.getSample (1, 0), c.clipped * c.level, 1e-6f);
    }
}

TEST (SuperSawVoice, NoteFrequencyIsEqualTemperamentFromA440)
{
    for (const auto& [note, frequency] : { std::pair { 69, 440.0 }, { 60, 440.0 * std::pow (2.0, -9.0 / 12.0) },
                                          { 0, 8.1757989 }, { 127, 12543.854 } })
    {
        VoiceRig rig;
        rig.render (midiOf ({ { juce::MidiMessage::noteOn (1, note, 1.0f), 0 } }));
        const auto& bank = rig.voice (0).getBank();
        EXPECT_FLOAT_EQ (bank.getCurrentFrequency(), (float) frequency) << note;

        for (int i = 0; i < bank.getUnisonCount(); ++i)
            EXPECT_EQ (bank.getOscillator (i).frequency, bank.getCurrentFrequency());
    }
}

TEST (SuperSawVoice, ReleaseZeroStopsAtOnceAndFreesTheVoiceInTheSameBlock)
{
    VoiceRig rig;
    rig.set ("release", 0.0f);
    rig.render (noteOn69);
    ASSERT_TRUE (rig.voice (0).isVoiceActive());

    const auto output = rig.render (midiOf ({ { juce::MidiMessage::noteOff (1, 69), 100 } }));
    EXPECT_TRUE (isSoundingThroughout (output, 0, 100));
    EXPECT_TRUE (isSilent (output, 100, blockSize));
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
}

TEST (SuperSawVoice, EnvelopeEndingMidBlockLeavesTheRestUntouchedAndFreesTheVoice)
{
    VoiceRig rig;
    rig.set ("release", 0.001f);   // 48 samples
    rig.render (noteOn69);

    const auto fill = 0.25f;
    const auto output = rig.render (midiOf ({ { juce::MidiMessage::noteOff (1, 69), 0 } }), fill);

    int lastWritten = -1;

    for (int i = 0; i < blockSize; ++i)
        if (output.getSample (0, i) != fill || output.getSample (1, i) != fill)
            lastWritten = i;

    EXPECT_GE (lastWritten, 40);
    EXPECT_LE (lastWritten, 50);
    EXPECT_TRUE (isSilent (output, lastWritten + 1, blockSize, fill));
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
}

TEST (SuperSawVoice, StopWithoutTailOffSilencesAndFreesAtOnce)
{
    VoiceRig rig;
    rig.set ("release", 8.0f);
    rig.render (noteOn69);

    rig.synth.allNotesOff (0, false);
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
    EXPECT_TRUE (isSilent (rig.render(), 0, blockSize));
}

TEST (SuperSawVoice, VoicesAddIntoTheBufferWithoutOverwritingIt)
{
    const auto noteOn76 = midiOf ({ { juce::MidiMessage::noteOn (1, 76, 0.5f), 0 } });
    const auto both = midiOf ({ { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0 },
                                { juce::MidiMessage::noteOn (1, 76, 0.5f), 0 } });

    const auto first = VoiceRig (2).render (noteOn69);
    const auto second = VoiceRig (2).render (noteOn76);
    const auto together = VoiceRig (2).render (both);
    const auto overFill = VoiceRig (1).render (noteOn69, 0.5f);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_EQ (together.getSample (channel, i), first.getSample (channel, i) + second.getSample (channel, i));
            EXPECT_FLOAT_EQ (overFill.getSample (channel, i), 0.5f + first.getSample (channel, i));
        }
    }
}

TEST (SuperSawVoice, ZeroSampleBlockWritesNothingAndDoesNotAdvance)
{
    VoiceRig plain, withEmptyBlocks;
    plain.set ("attack", 0.01f);
    withEmptyBlocks.set ("attack", 0.01f);

    plain.render (noteOn69);
    withEmptyBlocks.render (noteOn69);

    juce::AudioBuffer<float> untouched (2, 16);
    untouched.clear();

    for (const auto start : { 0, 7, 16 })
        withEmptyBlocks.voice (0).renderNextBlock (untouched, start, 0);

    EXPECT_TRUE (isSilent (untouched, 0, 16));

    const auto expected = plain.render();
    const auto actual = withEmptyBlocks.render();

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << i;
}

TEST (SuperSawVoice, PitchWheelAftertouchPressureAndControllersChangeNothing)
{
    VoiceRig plain, disturbed;
    const auto noise = midiOf ({ { juce::MidiMessage::pitchWheel (1, 16383), 3 },
                                 { juce::MidiMessage::aftertouchChange (1, 69, 127), 40 },
                                 { juce::MidiMessage::channelPressureChange (1, 90), 70 },
                                 { juce::MidiMessage::controllerEvent (1, 1, 127), 100 },
                                 { juce::MidiMessage::controllerEvent (1, 7, 0), 130 },
                                 { juce::MidiMessage::controllerEvent (1, 10, 0), 160 },
                                 { juce::MidiMessage::controllerEvent (1, 74, 64), 200 } });

    for (int block = 0; block < 4; ++block)
    {
        const auto expected = plain.render (block == 0 ? noteOn69 : juce::MidiBuffer());

        auto midi = noise;
        if (block == 0)
            midi.addEvents (noteOn69, 0, -1, 0);

        const auto actual = disturbed.render (midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << block << ", " << i;
    }
}

TEST (SuperSawVoice, SustainPedalHoldsAReleasedNoteUntilItIsLifted)
{
    VoiceRig rig;
    rig.set ("release", 0.0f);
    rig.render (midiOf ({ { juce::MidiMessage::noteOn (1, 69, 1.0f), 0 },
                          { juce::MidiMessage::controllerEvent (1, 64, 127), 10 },
                          { juce::MidiMessage::noteOff (1, 69), 20 } }));

    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE (isSoundingThroughout (rig.render(), 0, blockSize));

    EXPECT_TRUE (rig.voice (0).isVoiceActive());

    const auto lifted = rig.render (midiOf ({ { juce::MidiMessage::controllerEvent (1, 64, 0), 64 } }));
    EXPECT_TRUE (isSoundingThroughout (lifted, 0, 64));
    EXPECT_TRUE (isSilent (lifted, 64, blockSize));
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
}

//==============================================================================
// Parameter changes: recorded by the listener, applied by the voice at its next block or note.

TEST (SuperSawVoice, ListenerOnlyRecordsAChangeUntilTheNextBlock)
{
    VoiceRig rig;
    rig.render (noteOn69);
    auto& voice = rig.voice (0);

    voice.parameterChanged ("unison", 8.0f);
    EXPECT_EQ (voice.getBank().getUnisonCount(), 5);

    juce::AudioBuffer<float> buffer (2, 1);
    voice.renderNextBlock (buffer, 0, 0);
    EXPECT_EQ (voice.getBank().getUnisonCount(), 8);
}

TEST (SuperSawVoice, SpreadChangeDuringANoteRedrawsTheDetuningAndKeepsThePhases)
{
    VoiceRig rig;
    rig.render (noteOn69);
    auto& voice = rig.voice (0);
    const auto& bank = voice.getBank();

    std::vector<float> phases;
    for (int i = 0; i < 5; ++i)
        phases.push_back (bank.getOscillator (i).phase);

    rig.set ("spread", 0.1f);
    EXPECT_EQ (bank.getOscillator (0).frequency, 440.0f);

    juce::AudioBuffer<float> buffer (2, 1);
    voice.renderNextBlock (buffer, 0, 0);

    int detuned = 0;

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (bank.getOscillator (i).phase, phases[(size_t) i]);
        EXPECT_GE (bank.getOscillator (i).frequency, 418.0f);
        EXPECT_LT (bank.getOscillator (i).frequency, 462.0f);
        detuned += bank.getOscillator (i).frequency != 440.0f ? 1 : 0;
    }

    EXPECT_GE (detuned, 4);
}

TEST (SuperSawVoice, UnisonChangeDuringANoteSetsTheCountAndRestartsThePhases)
{
    VoiceRig rig;
    rig.render (noteOn69);
    auto& voice = rig.voice (0);
    const auto& bank = voice.getBank();

    rig.set ("unison", 12.0f);
    juce::AudioBuffer<float> buffer (2, 1);
    voice.renderNextBlock (buffer, 0, 0);

    EXPECT_EQ (bank.getUnisonCount(), 12);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ (bank.getOscillator (i).phase, (float) i / 12.0f * juce::MathConstants<float>::twoPi) << i;
        EXPECT_EQ (bank.getOscillator (i).frequency, 440.0f);
    }
}

TEST (SuperSawVoice, UnisonCountFromTheListenerIsTruncatedAndKeptWithinTheBank)
{
    for (const auto& [newValue, expected] : { std::pair { 4.9f, 4 }, { 33.0f, 33 }, { 64.0f, 64 }, { 1000.0f, 64 } })
    {
        VoiceRig rig;
        rig.render (noteOn69);
        rig.voice (0).parameterChanged ("unison", newValue);
        rig.render();
        EXPECT_EQ (rig.voice (0).getBank().getUnisonCount(), expected) << newValue;
    }
}

TEST (SuperSawVoice, NoteStartTakesOverACountChangedWhileIdle)
{
    VoiceRig rig;
    rig.set ("unison", 12.0f);
    rig.render (noteOn69);

    const auto& bank = rig.voice (0).getBank();
    EXPECT_EQ (bank.getUnisonCount(), 12);
    EXPECT_EQ (bank.getOscillator (11).pan, 1.0f);
}

TEST (SuperSawVoice, AttackChangeReachesASoundingNoteAtTheNextBlock)
{
    VoiceRig slow, instant;
    slow.set ("attack", 8.0f);

    slow.render (noteOn69);
    instant.render (noteOn69);
    slow.set ("attack", 0.0f);

    // Still in its attack, the slow note jumps to full level, as if its attack had been 0.
    const auto expected = instant.render();
    const auto actual = slow.render();

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << i;
}

TEST (SuperSawVoice, ReleaseChangeReachesASoundingNoteAtTheNextBlock)
{
    VoiceRig rig;
    rig.set ("release", 8.0f);
    rig.render (noteOn69);
    rig.set ("release", 0.0f);

    const auto output = rig.render (midiOf ({ { juce::MidiMessage::noteOff (1, 69), 0 } }));
    EXPECT_TRUE (isSilent (output, 0, blockSize));
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
}

TEST (SuperSawVoice, ReleaseChangeMadeBeforeANoteOffAtTheBlocksStartGovernsThatRelease)
{
    // The voice manager stops the note before the voice renders the block: the stop itself must
    // take the change, or the release would follow the old time (or the sustain level's rate).
    struct Case { float attack, releaseBefore, releaseAfter; int blocksHeld; float fadeSeconds; };
    const Case cases[] =
    {
        { 0.0f, 0.0f, 0.5f, 4, 0.5f },      // would stop dead
        { 1.0f, 0.0f, 0.5f, 94, 0.5f },     // halfway through the attack: still the whole release
        { 1.0f, 2.0f, 0.25f, 94, 0.25f },   // would take half of 0.25 s
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attack << ", release " << c.releaseBefore << " to " << c.releaseAfter);
        VoiceRig rig;
        rig.set ("attack", c.attack);
        rig.set ("release", c.releaseBefore);
        rig.render (noteOn69);

        for (int block = 1; block < c.blocksHeld; ++block)
            rig.render();

        rig.set ("release", c.releaseAfter);
        auto output = rig.render (midiOf ({ { juce::MidiMessage::noteOff (1, 69), 0 } }));
        int sounding = 0;

        for (int block = 0; block < 4 * (int) sampleRate / blockSize; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                sounding += output.getSample (0, i) != 0.0f || output.getSample (1, i) != 0.0f ? 1 : 0;

            if (! rig.voice (0).isVoiceActive())
                break;

            output = rig.render();
        }

        EXPECT_NEAR ((float) sounding / (float) sampleRate, c.fadeSeconds, 0.002f);
    }
}
