#include "../../source/plugin/QuarnAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// Run under ThreadSanitizer by scripts/test.sh as well: any data race between the thread that
// changes parameters and the one that renders fails that run.
TEST (Concurrency, ParameterChangesFromAnotherThreadWhileRenderingStaySafe)
{
    constexpr int blockSize = 256;
    constexpr auto duration = std::chrono::seconds (3);

    QuarnAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    const char* changed[] = { "spread", "unison", "attack", "release" };
    std::atomic<bool> rendering { true };
    std::atomic<long> changesMade { 0 };

    // Stands in for the editor and restored state: as fast as it can, on a thread of its own.
    std::thread changer ([&]
    {
        juce::Random random (1);

        while (rendering.load())
        {
            for (const auto* id : changed)
                processor.treeState.getParameter (id)->setValueNotifyingHost (random.nextFloat());

            changesMade += 4;
        }
    });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (2);
    long blocks = 0;
    float loudest = 0.0f;
    bool allFinite = true;

    for (const auto end = std::chrono::steady_clock::now() + duration; std::chrono::steady_clock::now() < end; ++blocks)
    {
        midi.clear();

        for (int event = 0; event < 3; ++event)
        {
            const auto note = 30 + random.nextInt (70);
            const auto offset = random.nextInt (blockSize);

            if (random.nextBool())
                midi.addEvent (juce::MidiMessage::noteOn (1, note, random.nextFloat()), offset);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, note), offset);
        }

        // Host automation of the same parameters, on the rendering thread.
        if (blocks % 3 == 0)
            processor.treeState.getParameter (changed[blocks % 4])->setValueNotifyingHost (random.nextFloat());

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = buffer.getSample (channel, i);
                allFinite = allFinite && std::isfinite (sample);
                loudest = juce::jmax (loudest, std::abs (sample));
            }
        }
    }

    rendering = false;
    changer.join();

    EXPECT_TRUE (allFinite);
    // Eight voices of at most 0.06 x 4/3 each (0.64 together) and a reverb at space 0.4.
    EXPECT_LT (loudest, 8.0f);
    EXPECT_GT (loudest, 0.001f);
    EXPECT_GT (blocks, 100);
    EXPECT_GT (changesMade.load(), 1000);
}
