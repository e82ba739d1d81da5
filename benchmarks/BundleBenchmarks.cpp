#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    Steinberg::Vst::ParamID hashedParameterId (const char* id)
    {
        std::uint32_t hash = 0;

        for (auto* c = id; *c != 0; ++c)
            hash = 31 * hash + (std::uint32_t) *c;

        return hash & 0x7fffffff;
    }

    // Blocks through the built bundle's process call, with the framework's VST3 wrapper around
    // the processor, at 48 kHz, 512 samples each unless told, space 0.4: the given notes held after
    // their attacks, or with none, after a chord's release once the reverb's tail has ended.
    void bundleProcess (benchmark::State& state, int numNotes, int unison, Steinberg::int32 blockSize = 512)
    {
        using namespace quarn::vst3host;
        constexpr double sampleRate = 48000.0;

        const Module module (QUARN_BUNDLE_PATH);
        PluginInstance instance (module);
        instance.setupProcessing (sampleRate, blockSize);
        instance.setActive (true);
        instance.setProcessing (true);

        std::vector<float> left (blockSize), right (blockSize);
        std::vector<NoteEvent> notesOn, notesOff;
        const Steinberg::int16 chord[] = { 48, 52, 55, 60, 64, 67, 72, 76 };

        for (int i = 0; i < (numNotes > 0 ? numNotes : 8); ++i)
        {
            notesOn.push_back ({ NoteEvent::Type::noteOn, 0, 0, chord[i], 0.8f });
            notesOff.push_back ({ NoteEvent::Type::noteOff, 0, 0, chord[i], 0.0f });
        }

        const std::vector<NoteEvent> noNotes;
        const std::vector<ParameterChange> noChanges;

        const auto render = [&] (double seconds)
        {
            for (int block = 0; block < (int) (seconds * sampleRate / blockSize); ++block)
                instance.process (blockSize, noNotes, noChanges, left.data(), right.data());
        };

        const auto normalisedUnison = std::pow ((unison - 4.0) / 60.0, 0.5);
        instance.process (blockSize, notesOn, { { hashedParameterId ("unison"), 0, normalisedUnison }, { hashedParameterId ("space"), 0, 0.4 } },
                          left.data(), right.data());
        render (0.5);

        if (numNotes == 0)
        {
            instance.process (blockSize, notesOff, noChanges, left.data(), right.data());
            render (10.0);
        }

        for (auto _ : state)
        {
            instance.process (blockSize, noNotes, noChanges, left.data(), right.data());
            benchmark::ClobberMemory();
        }

        state.counters["x_real_time"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);

        instance.setProcessing (false);
        instance.setActive (false);
    }
}

BENCHMARK_CAPTURE (bundleProcess, eight_voices_unison_64, 8, 64)->Name ("bundleProcess/eight_voices_unison_64");

// The periods of a live player on JACK (benchmarks/play-load.sh compares quarn-play's own time per
// period with these).
BENCHMARK_CAPTURE (bundleProcess, eight_voices_unison_64_block_64, 8, 64, 64)->Name ("bundleProcess/eight_voices_unison_64/block_64");
BENCHMARK_CAPTURE (bundleProcess, eight_voices_unison_64_block_128, 8, 64, 128)->Name ("bundleProcess/eight_voices_unison_64/block_128");
BENCHMARK_CAPTURE (bundleProcess, one_voice_unison_4, 1, 4)->Name ("bundleProcess/one_voice_unison_4");
BENCHMARK_CAPTURE (bundleProcess, idle, 0, 32)->Name ("bundleProcess/idle");
