#include "../../source/plugin/QuarnAudioProcessor.h"
#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST (Allocation, CounterSeesTheAllocationsOfThisThreadOnly)
{
    ScopedAllocationCount count;

    auto owned = std::make_unique<int> (1);
    std::vector<float> grown;
    grown.resize (100);
    juce::HeapBlock<float> block (100);
    const auto text = juce::String ("built ") + juce::String (owned.get() != nullptr ? 1 : 0) + " at run time";
    EXPECT_GE (count.get(), 4);

    // Starting a thread costs this thread a few records; the other thread's own allocations
    // are not counted.
    const auto before = count.get();
    std::thread ([]
    {
        for (int i = 0; i < 1000; ++i)
            std::vector<int> elsewhere ((size_t) i + 1);
    }).join();
    EXPECT_LT (count.get(), before + 10);
}

TEST (Allocation, RenderingAllocatesNothingAfterTheFirstBlock)
{
    constexpr int maxBlockSize = 512;
    QuarnAudioProcessor processor;
    processor.prepareToPlay (48000.0, maxBlockSize);

    // Block sizes that split the voices' work unevenly, and MIDI built before counting starts:
    // chords beyond eight voices (so notes are stolen), releases, the sustain pedal,
    // controller traffic and truncated messages.
    const int blockSizes[] = { 512, 1, 17, 64, 65, 300, 511, 128 };
    std::vector<juce::MidiBuffer> midiBlocks (64);

    for (size_t block = 0; block < midiBlocks.size(); ++block)
    {
        auto& midi = midiBlocks[block];
        const auto note = 36 + (int) (block * 7 % 48);

        if (block % 4 == 0)
            for (int voice = 0; voice < 10; ++voice)
                midi.addEvent (juce::MidiMessage::noteOn (1, note + voice, 0.8f), 0);

        if (block % 4 == 2)
            for (int voice = 0; voice < 10; ++voice)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (int) ((block - 2) * 7 % 48) + voice), 0);

        // Now and then a truncated note-on, which the processor screens out into its own buffer.
        if (block % 3 == 1)
        {
            const juce::uint8 truncated[] = { 0x90, 60 };
            midi.addEvent (truncated, 2, 1);
        }

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 8 < 4 ? 127 : 0), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) block * 100), 0);
    }

    // Host automation arrives on the rendering thread, so the listeners run there too.
    const char* automated[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };

    std::vector<juce::AudioBuffer<float>> buffers;

    for (const auto size : blockSizes)
        buffers.emplace_back (2, size);

    juce::MidiBuffer noMidi;
    processor.processBlock (buffers[0], midiBlocks[0]);

    ScopedAllocationCount count;

    for (size_t block = 1; block < midiBlocks.size(); ++block)
    {
        auto* parameter = processor.treeState.getParameter (automated[block % 9]);
        parameter->setValue ((float) (block % 5) / 4.0f);
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

        auto& buffer = buffers[block % buffers.size()];
        processor.processBlock (buffer, midiBlocks[block]);
        processor.processBlock (buffer, noMidi);
    }

    EXPECT_EQ (count.get(), 0);
}
