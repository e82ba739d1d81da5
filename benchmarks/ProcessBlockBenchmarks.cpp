#include "../source/QuarnAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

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

    // Whole blocks of the processor at 48 kHz, 512 samples each, space 0.4, after the notes'
    // attacks have finished; or, with no notes held, once the reverb's tail has died away.
    void processBlock (benchmark::State& state, int numNotes, int unison)
    {
        QuarnAudioProcessor processor;
        setParameter (processor, "unison", (float) unison);
        setParameter (processor, "space", 0.4f);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const int chord[] = { 48, 52, 55, 60, 64, 67, 72, 76 };

        for (const auto note : chord)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        processor.processBlock (buffer, midi);
        renderSeconds (processor, buffer, 0.5);

        if (numNotes < 8)
        {
            midi.clear();

            for (int i = numNotes; i < 8; ++i)
                midi.addEvent (juce::MidiMessage::noteOff (1, chord[i]), 0);

            processor.processBlock (buffer, midi);
            renderSeconds (processor, buffer, 10.0);
        }

        juce::MidiBuffer noMidi;

        for (auto _ : state)
        {
            processor.processBlock (buffer, noMidi);
            benchmark::ClobberMemory();
        }

        // Seconds of audio per second of work on one core.
        state.counters["x_real_time"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    }
}

BENCHMARK_CAPTURE (processBlock, eight_voices_unison_64, 8, 64);
BENCHMARK_CAPTURE (processBlock, one_voice_unison_32, 1, 32);
BENCHMARK_CAPTURE (processBlock, idle, 0, 32);
