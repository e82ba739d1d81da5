#include "../source/plugin/QuarnAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const int chord[] = { 48, 52, 55, 60, 64, 67, 72, 76 };

    void setParameter (QuarnAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void renderSeconds (QuarnAudioProcessor& processor, juce::AudioBuffer<float>& buffer, double seconds)
    {
        juce::MidiBuffer noMidi;

        for (int block = 0; block < (int) (seconds * sampleRate / blockSize); ++block)
            processor.processBlock (buffer, noMidi);
    }

    void play (QuarnAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int numNotes, bool on)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < numNotes; ++i)
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, chord[i], 0.8f) : juce::MidiMessage::noteOff (1, chord[i]), 0);

        processor.processBlock (buffer, midi);
    }

    void timeBlocks (benchmark::State& state, QuarnAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer noMidi;

        for (auto _ : state)
        {
            processor.processBlock (buffer, noMidi);
            benchmark::ClobberMemory();
        }

        // Seconds of audio per second of work on one core.
        state.counters["x_real_time"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    // Whole blocks of the processor at 48 kHz, 512 samples each, space 0.4, with the notes held
    // after their attacks have finished.
    void processBlock (benchmark::State& state, int numNotes, int unison)
    {
        QuarnAudioProcessor processor;
        setParameter (processor, "unison", (float) unison);
        setParameter (processor, "space", 0.4f);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        play (processor, buffer, numNotes, true);
        renderSeconds (processor, buffer, 0.5);
        timeBlocks (state, processor, buffer);
    }

    // The same once the notes have been released and the reverb's tail has ended: with the
    // skip of silent blocks, as the plug-in runs, or doing the whole work of every block, as it
    // did before the skip; at space 0.4, or at space 0, where the tail is not heard and ends
    // by time alone.
    void idle (benchmark::State& state, bool skipsSilentBlocks, float space)
    {
        QuarnAudioProcessor processor;
        processor.setSkipsSilentBlocks (skipsSilentBlocks);
        setParameter (processor, "space", space);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        play (processor, buffer, 8, true);
        renderSeconds (processor, buffer, 0.5);
        play (processor, buffer, 8, false);
        renderSeconds (processor, buffer, 10.0);

        if (buffer.getMagnitude (0, blockSize) != 0.0f || processor.skippedLastBlock() != skipsSilentBlocks)
        {
            state.SkipWithError ("the tail has not ended");
            return;
        }

        timeBlocks (state, processor, buffer);
    }
}

BENCHMARK_CAPTURE (processBlock, eight_voices_unison_64, 8, 64);
BENCHMARK_CAPTURE (processBlock, one_voice_unison_32, 1, 32);
BENCHMARK_CAPTURE (idle, idle, true, 0.4f)->Name ("processBlock/idle");
BENCHMARK_CAPTURE (idle, idle_space_0, true, 0.0f)->Name ("processBlock/idle_space_0");
BENCHMARK_CAPTURE (idle, idle_whole_work, false, 0.4f)->Name ("processBlock/idle_whole_work");

// One instance's cost against the number of held notes and the unison count.
void instanceCost (benchmark::State& state)
{
    processBlock (state, (int) state.range (0), (int) state.range (1));
}

BENCHMARK (instanceCost)->ArgsProduct ({ { 1, 4, 8 }, { 4, 8, 16, 32, 64 } })->ArgNames ({ "notes", "unison" });
