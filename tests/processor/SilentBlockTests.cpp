#include "../../source/plugin/QuarnAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
    /** Two instances driven alike: one skips the work of silent blocks after the tail's end, the
        other does the whole work of every block. Their voices draw their detuning from equally
        seeded generators, so anything but bit-identical output is the skip's doing.
    */
    struct SkippingAndReference
    {
        static constexpr int maxBlockSize = 1024;

        SkippingAndReference()
        {
            reference.setSkipsSilentBlocks (false);

            for (auto* processor : { &skipping, &reference })
            {
                auto& sources = processor == &skipping ? skippingDetuning : referenceDetuning;

                for (int v = 0; v < processor->synth.getNumVoices(); ++v)
                {
                    sources[(size_t) v].setSeed (1000 + v);
                    dynamic_cast<SuperSawVoice&> (*processor->synth.getVoice (v)).drawDetuningFrom (sources[(size_t) v]);
                }
            }
        }

        void prepare (double sampleRate)
        {
            skipping.prepareToPlay (sampleRate, maxBlockSize);
            reference.prepareToPlay (sampleRate, maxBlockSize);
        }

        void setParameter (const char* id, float value)
        {
            for (auto* processor : { &skipping, &reference })
            {
                auto* parameter = processor->treeState.getParameter (id);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            }
        }

        /** Renders one block in both and fails at the first sample whose bits differ. */
        void process (int numSamples, const juce::MidiBuffer& midi)
        {
            juce::AudioBuffer<float> skipped (2, numSamples), whole (2, numSamples);
            juce::MidiBuffer skippedMidi (midi), wholeMidi (midi);
            skipping.processBlock (skipped, skippedMidi);
            reference.processBlock (whole, wholeMidi);

            ASSERT_FALSE (reference.skippedLastBlock());
            skippedBlocks += skipping.skippedLastBlock() ? 1 : 0;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto a = skipped.getSample (channel, i), b = whole.getSample (channel, i);
                    ASSERT_EQ (0, std::memcmp (&a, &b, sizeof (float)))
                        << "channel " << channel << ", sample " << (position + i) << ": " << a << " against " << b;
                    peak = juce::jmax (peak, std::abs (b));
                }

            position += numSamples;
        }

        void render (int numSamples, int blockSize)
        {
            const juce::MidiBuffer noMidi;

            for (int done = 0; done < numSamples && ! ::testing::Test::HasFatalFailure(); done += blockSize)
                process (juce::jmin (blockSize, numSamples - done), noMidi);
        }

        QuarnAudioProcessor skipping, reference;
        std::array<juce::Random, 8> skippingDetuning, referenceDetuning;
        juce::int64 position = 0;
        int skippedBlocks = 0;
        float peak = 0.0f;
    };

    const char* const parameterIds[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };
}

// Random phrases and gaps, long enough at times for the longest tails to end, with every
// parameter automated while notes sound and while all is silent, in blocks of changing length,
// and a change of sample rate half-way.
TEST (SilentBlocks, SkippingThemChangesNoBitOfALongRandomRender)
{
    SkippingAndReference pair;
    juce::Random random (18);
    pair.prepare (48000.0);

    constexpr double seconds = 240.0;
    double sampleRate = 48000.0;
    std::vector<std::pair<int, int>> heldNotes;   // channel, note
    auto stretchLeft = 0;
    auto playing = false;
    auto changesWhileSkipping = 0;

    while (pair.position < (juce::int64) (seconds * 48000.0) && ! HasFatalFailure())
    {
        if (sampleRate == 48000.0 && pair.position > (juce::int64) (seconds * 48000.0 / 2))
        {
            sampleRate = 96000.0;
            pair.prepare (sampleRate);
        }

        const auto numSamples = 1 + random.nextInt (SkippingAndReference::maxBlockSize);
        juce::MidiBuffer midi;

        if (stretchLeft <= 0)
        {
            playing = ! playing;

            // Phrases of up to 3 s; gaps from nothing to 30 s, enough for the tail of the largest room.
            stretchLeft = (int) (sampleRate * (playing ? random.nextDouble() * 3.0 : random.nextDouble() * random.nextDouble() * 30.0));

            if (! playing)
            {
                for (const auto& [channel, note] : heldNotes)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note), random.nextInt (numSamples));

                heldNotes.clear();
            }
        }

        if (playing && random.nextFloat() < 0.3f)
        {
            const auto channel = 1 + random.nextInt (16), note = 24 + random.nextInt (72);
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))), random.nextInt (numSamples));
            heldNotes.push_back ({ channel, note });
        }

        if (playing && ! heldNotes.empty() && random.nextFloat() < 0.2f)
        {
            const auto index = (size_t) random.nextInt ((int) heldNotes.size());
            midi.addEvent (juce::MidiMessage::noteOff (heldNotes[index].first, heldNotes[index].second), random.nextInt (numSamples));
            heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) index);
        }

        // As host automation at the block's start; space the most often, as it moves the reverb's gains.
        if (random.nextFloat() < 0.1f)
        {
            const auto* id = random.nextFloat() < 0.3f ? "space" : parameterIds[random.nextInt (9)];
            auto* parameter = pair.skipping.treeState.getParameter (id);
            changesWhileSkipping += pair.skipping.skippedLastBlock() ? 1 : 0;
            pair.setParameter (id, parameter->convertFrom0to1 (random.nextFloat()));
        }

        pair.process (numSamples, midi);
        stretchLeft -= numSamples;
    }

    EXPECT_GT (pair.peak, 0.1f) << "the render is nearly silent";
    EXPECT_GT (pair.skippedBlocks, 1000) << "silent blocks were hardly ever skipped";
    EXPECT_GT (changesWhileSkipping, 20) << "parameters hardly ever changed while blocks were skipped";
}

// A space change while blocks are skipped starts the reverb's gains gliding; a note that comes
// before, at or after the glide's end (480 samples at 48 kHz) must meet the gains where the whole
// work would have left them.
TEST (SilentBlocks, ANoteDuringTheGlideAfterASilentSpaceChangeMeetsTheSameGains)
{
    const int delays[] = { 0, 1, 200, 479, 480, 481, 1000, 5000 };

    for (const auto blockSize : { 32, 512 })
    {
        for (const auto delay : delays)
        {
            SCOPED_TRACE ("blocks of " + juce::String (blockSize) + ", note " + juce::String (delay) + " samples after the change");

            SkippingAndReference pair;
            pair.setParameter ("space", 0.3f);
            pair.setParameter ("release", 0.05f);
            pair.prepare (48000.0);

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            pair.process (blockSize, midi);
            pair.render (9600, blockSize);

            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            pair.process (blockSize, midi);

            for (int block = 0; block < 10000 && ! pair.skipping.skippedLastBlock() && ! HasFatalFailure(); ++block)
                pair.render (blockSize, blockSize);

            ASSERT_TRUE (pair.skipping.skippedLastBlock()) << "the tail never ended";

            const auto skippedBefore = pair.skippedBlocks;
            pair.setParameter ("space", 1.0f);
            pair.render (delay, blockSize);

            // Never while the gains glide; again once they have stopped.
            if (delay <= 480)
            {
                EXPECT_EQ (pair.skippedBlocks, skippedBefore);
            }
            else if (delay >= 480 + blockSize)
            {
                EXPECT_GT (pair.skippedBlocks, skippedBefore);
            }

            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127), 0);
            pair.process (blockSize, midi);
            pair.render (4800, blockSize);
            EXPECT_GT (pair.peak, 0.01f);
        }
    }
}

// At space 0 the reverb is not heard: its wet gains are exactly 0 and it passes the dry sound
// alone. A silent block is skipped there once whatever tail the reverb holds has been left alone
// long enough to have died away (about 2.4 s at 48 kHz), on a fresh instance too. Phrases at
// space 0 with gaps, now and then a phrase in the largest room turned down to 0 as it ends, and
// space raised while all is silent, before and after that stretch is over, with the other
// parameters automated: every bit as the whole work gives it.
TEST (SilentBlocks, AtSpaceZeroSkippingThemChangesNoBit)
{
    SkippingAndReference pair;
    juce::Random random (27);
    pair.setParameter ("space", 0.0f);
    pair.prepare (48000.0);

    pair.render (3 * 48000, 512);
    EXPECT_TRUE (pair.skipping.skippedLastBlock()) << "a fresh instance at space 0";

    // Not the release, which would let the voices sound through most gaps.
    const char* const automatedIds[] = { "spread", "shape", "dirt", "attack", "tone", "unison", "master" };
    const int gaps[] = { 4800, 48000, 150000, 240000 };

    for (int round = 0; round < 16 && ! HasFatalFailure(); ++round)
    {
        const auto largestRoom = round % 4 == 1;

        if (largestRoom)
            pair.setParameter ("space", 1.0f);

        // A phrase of up to 2 s, with the other parameters automated.
        std::vector<int> heldNotes;
        const auto phraseLength = random.nextInt (96000);

        for (int done = 0; done < phraseLength && ! HasFatalFailure();)
        {
            const auto numSamples = 1 + random.nextInt (SkippingAndReference::maxBlockSize);
            juce::MidiBuffer midi;

            if (random.nextFloat() < 0.3f)
            {
                heldNotes.push_back (24 + random.nextInt (72));
                midi.addEvent (juce::MidiMessage::noteOn (1, heldNotes.back(), (juce::uint8) (1 + random.nextInt (127))), random.nextInt (numSamples));
            }

            if (random.nextFloat() < 0.1f)
            {
                const auto* id = automatedIds[random.nextInt (7)];
                pair.setParameter (id, pair.skipping.treeState.getParameter (id)->convertFrom0to1 (random.nextFloat()));
            }

            pair.process (numSamples, midi);
            done += numSamples;
        }

        juce::MidiBuffer releases;

        for (const auto note : heldNotes)
            releases.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        if (largestRoom)
            pair.setParameter ("space", 0.0f);

        pair.process (256, releases);
        const auto gap = gaps[random.nextInt (4)];
        pair.render (gap, 1 + random.nextInt (SkippingAndReference::maxBlockSize));

        // The release (0.6 s) and the unheard stretch are over well within 5 s.
        if (gap == 240000)
        {
            EXPECT_TRUE (pair.skipping.skippedLastBlock()) << "after the gap of round " << round;
        }

        if (round % 2 == 0)
        {
            pair.setParameter ("space", 0.5f);
            pair.render (24000, 256);
            pair.setParameter ("space", 0.0f);
        }
    }

    EXPECT_GT (pair.peak, 0.1f) << "the render is nearly silent";
    EXPECT_GT (pair.skippedBlocks, 300) << "silent blocks were hardly ever skipped";
}
