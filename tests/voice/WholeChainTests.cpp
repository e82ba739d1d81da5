#include "../../source/QuarnAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    struct Row
    {
        double sampleRate;
        int note, velocity, unison;
        float tone, shape, dirt, master;
    };

    /** One held note written out from the synthesis formulas, independently of the plug-in:
        spread 0 (every oscillator at the note frequency), attack 0 (envelope 1) and space 0
        (the reverb passes its input at its fixed dry gain of 2).
    */
    std::vector<std::pair<float, float>> modelHeldNote (const Row& row, int numSamples)
    {
        const float twoPi = 6.2831855f;
        const auto frequency = (float) (440.0 * std::pow (2.0, (row.note - 69) / 12.0));
        const auto increment = (float) ((double) frequency / row.sampleRate) * twoPi;
        const auto toneMix = row.tone / 100.0f;
        const auto drive = row.dirt * 10.0f + 0.5f;
        const auto level = (float) row.velocity * (1.0f / 127.0f) * 0.04f + 0.02f;
        const auto gain = (float) std::pow (10.0, (double) (row.master / 10.0f));

        const auto clip = [] (float x) { return x <= -1.0f ? -4.0f / 3.0f : x >= 1.0f ? 4.0f / 3.0f : 2.0f * x - 2.0f * (x * x * x / 3.0f); };

        std::vector<float> phases;
        for (int i = 0; i < row.unison; ++i)
            phases.push_back ((float) i / (float) row.unison * twoPi);

        std::vector<std::pair<float, float>> output;

        for (int n = 0; n < numSamples; ++n)
        {
            float left = 0.0f, right = 0.0f;

            for (int i = 0; i < row.unison; ++i)
            {
                const auto p = phases[(size_t) i];
                const auto saw = 2.0f * p / twoPi - 1.0f;
                const auto shaped = juce::jlimit (-1.0f, 1.0f, saw >= 0.0f ? saw + row.shape : saw - row.shape);
                const auto k = (int) ((p + 4.712389f) * 512.0f / twoPi);
                const auto sine = std::sin ((float) (k % 512) * twoPi * 0.001953125f);
                const auto x = (1.0f - toneMix) * sine + shaped * toneMix;

                const auto t = (float) i / (float) (row.unison - 1);
                left += x * (1.0f - t);
                right += x * t;

                phases[(size_t) i] = p + increment > twoPi ? p + increment - twoPi : p + increment;
            }

            output.emplace_back (clip (drive * left) * level * 2.0f * gain,
                                 clip (drive * right) * level * 2.0f * gain);
        }

        return output;
    }
}

TEST (WholeChain, HeldNoteMatchesAnIndependentModelOfTheFormulas)
{
    const Row rows[] =
    {
        { 48000.0,  69, 127,  4, 100.0f, 0.0f,  0.0f,    0.0f },
        { 48000.0,  60, 100, 32,  50.0f, 0.5f,  0.3f,   -6.0f },
        { 44100.0,  84, 127, 64,   0.0f, 1.0f,  1.0f,    3.0f },
        { 96000.0,  40,  64,  7,  73.0f, 0.25f, 0.77f, -12.0f },
        { 48000.0, 127, 127, 64, 100.0f, 0.1f,  0.0f,    0.0f },
        { 44100.0,  21,  30, 19,  10.0f, 0.0f,  0.05f,   1.5f },
    };

    constexpr int blockSize = 512, numBlocks = 4;

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("note " + juce::String (row.note) + ", unison " + juce::String (row.unison) + " at " + juce::String (row.sampleRate));

        QuarnAudioProcessor processor;

        for (const auto& [id, value] : { std::pair { "spread", 0.0f }, { "attack", 0.0f }, { "space", 0.0f },
                                        { "unison", (float) row.unison }, { "tone", row.tone }, { "shape", row.shape },
                                        { "dirt", row.dirt }, { "master", row.master } })
        {
            auto* parameter = processor.treeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        processor.prepareToPlay (row.sampleRate, blockSize);

        // Lets the reverb's gains glide (10 ms) to their settings for space 0 before the note.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
            processor.processBlock (buffer, midi);

        const auto expected = modelHeldNote (row, blockSize * numBlocks);
        midi.addEvent (juce::MidiMessage::noteOn (1, row.note, (juce::uint8) row.velocity), 0);

        for (int block = 0; block < numBlocks; ++block)
        {
            processor.processBlock (buffer, midi);
            midi.clear();

            for (int i = 0; i < blockSize; ++i)
            {
                const auto& [left, right] = expected[(size_t) (block * blockSize + i)];
                ASSERT_NEAR (buffer.getSample (0, i), left, 1e-6f + 1e-5f * std::abs (left)) << block << ", " << i;
                ASSERT_NEAR (buffer.getSample (1, i), right, 1e-6f + 1e-5f * std::abs (right)) << block << ", " << i;
            }
        }
    }
}
