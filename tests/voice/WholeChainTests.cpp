#include "../../source/plugin/QuarnAudioProcessor.h"
#include "HeldNoteModel.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (WholeChain, HeldNoteMatchesAnIndependentModelOfTheFormulas)
{
    const HeldNote rows[] =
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
