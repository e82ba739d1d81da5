#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <benchmark/benchmark.h>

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

    // The worst case again, as a host drives it: the built bundle's process call, with the
    // framework's VST3 wrapper around the processor.
    void bundleProcess (benchmark::State& state)
    {
        using namespace quarn::vst3host;
        constexpr double sampleRate = 48000.0;
        constexpr Steinberg::int32 blockSize = 512;

        const Module module (QUARN_BUNDLE_PATH);
        PluginInstance instance (module);
        instance.setupProcessing (sampleRate, blockSize);
        instance.setActive (true);
        instance.setProcessing (true);

        std::vector<float> left (blockSize), right (blockSize);
        std::vector<NoteEvent> chord;

        for (const Steinberg::int16 note : { 48, 52, 55, 60, 64, 67, 72, 76 })
            chord.push_back ({ NoteEvent::Type::noteOn, 0, 0, note, 0.8f });

        // unison 64 and space 0.4, normalised
        instance.process (blockSize, chord, { { hashedParameterId ("unison"), 0, 1.0 }, { hashedParameterId ("space"), 0, 0.4 } },
                          left.data(), right.data());

        for (int block = 0; block < (int) (0.5 * sampleRate / blockSize); ++block)
            instance.process (blockSize, {}, {}, left.data(), right.data());

        const std::vector<NoteEvent> noNotes;
        const std::vector<ParameterChange> noChanges;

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

BENCHMARK (bundleProcess)->Name ("bundleProcess/eight_voices_unison_64");
