#include "../../source/dsp/SuperSawVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    // Rings on for a few rendered stretches after a release, so that voices are found
    // playing, held by a pedal, released and free in every mix.
    struct RingingVoice  : juce::SynthesiserVoice
    {
        bool canPlaySound (juce::SynthesiserSound*) override                   { return true; }
        void startNote (int, float, juce::SynthesiserSound*, int) override     { stretchesLeft = -1; }
        void pitchWheelMoved (int) override                                    {}
        void controllerMoved (int, int) override                               {}

        using SynthesiserVoice::renderNextBlock;

        void stopNote (float, bool allowTailOff) override
        {
            if (allowTailOff)
                stretchesLeft = 3;
            else
                clearCurrentNote();
        }

        void renderNextBlock (juce::AudioBuffer<float>&, int, int) override
        {
            if (stretchesLeft > 0 && --stretchesLeft == 0)
                clearCurrentNote();
        }

        int stretchesLeft = -1;
    };

    struct AnySound  : juce::SynthesiserSound
    {
        bool appliesToNote (int) override      { return true; }
        bool appliesToChannel (int) override   { return true; }
    };

    void install (juce::Synthesiser& synth, int numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new RingingVoice());

        synth.addSound (new AnySound());
        synth.setCurrentPlaybackSampleRate (48000.0);
    }

    std::vector<int> notesPlayed (const juce::Synthesiser& synth)
    {
        std::vector<int> notes;

        for (int i = 0; i < synth.getNumVoices(); ++i)
            notes.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());

        return notes;
    }
}

TEST (VoiceManager, StealsTheSameVoicesAsTheFramework)
{
    // With one or two voices only protected notes may be left to take.
    for (const auto numVoices : { 1, 2, 3, 8 })
    {
        SCOPED_TRACE (juce::String (numVoices) + " voices");
        juce::Synthesiser framework;
        VoiceManager ours;
        install (framework, numVoices);
        install (ours, numVoices);

        juce::Random random (7);
        juce::AudioBuffer<float> buffer (2, 64);
        int fullBlocks = 0;

        for (int block = 0; block < 3000; ++block)
        {
            juce::MidiBuffer midi;

            for (int event = 0; event < 4; ++event)
            {
                const auto offset = random.nextInt (64);
                const auto choice = random.nextInt (20);
                const auto note = 40 + random.nextInt (24);

                if (choice < 10)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), offset);
                else if (choice < 17)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), offset);
                else
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, choice == 17 ? 66 : 64, random.nextBool() ? 127 : 0), offset);
            }

            const auto before = notesPlayed (ours);
            fullBlocks += std::count (before.begin(), before.end(), -1) == 0 ? 1 : 0;

            framework.renderNextBlock (buffer, midi, 0, 64);
            ours.renderNextBlock (buffer, midi, 0, 64);
            ASSERT_EQ (notesPlayed (ours), notesPlayed (framework)) << "block " << block;
        }

        EXPECT_GT (fullBlocks, 300);
    }
}
