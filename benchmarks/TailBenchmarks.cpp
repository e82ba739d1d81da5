#include "../source/plugin/QuarnAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

// What a block costs while the reverb's tail decays, against a block of steady sound: a tail
// whose values sink towards denormals would show here as blocks costing many times more.
// Both at 48 kHz, 512 samples, space 1 (the longest tail: about 16 s after the voices end, where
// it has stayed below -80 dBFS long enough to be faded out) and release 0, so the tail is the
// reverb's alone.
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

    struct Instance
    {
        Instance (int unison)
        {
            setParameter (processor, "unison", (float) unison);
            setParameter (processor, "space", 1.0f);
            setParameter (processor, "release", 0.0f);
            setParameter (processor, "attack", 0.0f);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        void play (int numNotes, bool on)
        {
            juce::MidiBuffer midi;

            for (int i = 0; i < numNotes; ++i)
                midi.addEvent (on ? juce::MidiMessage::noteOn (1, chord[i], 0.8f) : juce::MidiMessage::noteOff (1, chord[i]), 0);

            processor.processBlock (buffer, midi);
        }

        void render (double seconds)
        {
            for (int block = 0; block < (int) (seconds * sampleRate / blockSize); ++block)
                processor.processBlock (buffer, noMidi);
        }

        void block()
        {
            processor.processBlock (buffer, noMidi);
            benchmark::ClobberMemory();
        }

        QuarnAudioProcessor processor;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer noMidi;
    };

    // Seconds of audio per second of work on one core.
    void report (benchmark::State& state)
    {
        state.counters["x_real_time"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    // Notes held at full envelope.
    void steadySound (benchmark::State& state, int numNotes, int unison)
    {
        Instance instance (unison);
        instance.play (numNotes, true);
        instance.render (1.0);

        for (auto _ : state)
            instance.block();

        report (state);
    }

    // Blocks from the given stretch of the tail after eight notes of unison 64 were released
    // (seconds after the release); the notes are played again, untimed, when it is used up.
    // A stretch without an end lies after the tail's: its blocks are all alike, and the notes
    // are played once.
    void decayingTail (benchmark::State& state, double from, double to)
    {
        Instance instance (64);
        const auto blocksPerTail = std::isinf (to) ? std::numeric_limits<int>::max()
                                                   : (int) ((to - from) * sampleRate / blockSize);
        int blocksLeft = 0;

        for (auto _ : state)
        {
            if (blocksLeft == 0)
            {
                state.PauseTiming();
                instance.play (8, true);
                instance.render (1.0);
                instance.play (8, false);
                instance.render (from);
                blocksLeft = blocksPerTail;
                state.ResumeTiming();
            }

            instance.block();
            --blocksLeft;
        }

        report (state);
    }
}

BENCHMARK_CAPTURE (steadySound, one_voice_unison_4, 1, 4);
BENCHMARK_CAPTURE (steadySound, eight_voices_unison_64, 8, 64);
BENCHMARK_CAPTURE (decayingTail, whole_tail, 0.0, 15.0);
BENCHMARK_CAPTURE (decayingTail, last_second, 14.0, 15.0);
BENCHMARK_CAPTURE (decayingTail, after_the_tail, 25.0, std::numeric_limits<double>::infinity());
