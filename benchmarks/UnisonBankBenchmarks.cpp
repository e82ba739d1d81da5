#include "../source/dsp/SuperSawVoice.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
    // One bank stepping through 512-sample stretches, as a voice renders it, with a shape
    // and tone mix that use every part of the step.
    void unisonStep (benchmark::State& state, UnisonKernel kernel)
    {
       #if ! defined (__aarch64__)
        const auto& cpu = CpuFeatures::ofThisCpu();

        if ((kernel == renderUnisonAvx2 && ! cpu.avx2) || (kernel == renderUnisonAvx512 && ! cpu.avx512))
        {
            state.SkipWithError ("this CPU lacks the kernel's instruction set");
            return;
        }
       #endif

        constexpr int numSamples = 512;
        const auto count = (int) state.range (0);

        UnisonBank bank;
        bank.setUnisonCount (count);
        juce::Random generator (1);
        bank.updateOscillators (440.0f, 0.1f, true, 48000.0, generator);

        std::array<float, numSamples> left, right;

        for (auto _ : state)
        {
            bank.renderSums (kernel, 0.3f, 0.8f, left.data(), right.data(), numSamples);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }

        // Seconds per oscillator-sample, printed with an SI prefix (n for nanoseconds).
        state.counters["per_oscillator_sample"] = benchmark::Counter ((double) (numSamples * count),
                                                                      benchmark::Counter::kIsIterationInvariantRate
                                                                        | benchmark::Counter::kInvert);
    }

    // The kernel that the bank picks for the count.
    void renderChosen (const UnisonBankArrays& bank, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept
    {
        UnisonKernelChoice::forThisCpu().forCount (bank.count) (bank, shape, toneMix, leftSums, rightSums, numSamples);
    }
}

// Every count the unison parameter allows; short runs, since there are many.
BENCHMARK_CAPTURE (unisonStep, scalar, renderUnisonScalar)->DenseRange (4, 64)->MinTime (0.1);
#if defined (__aarch64__)
BENCHMARK_CAPTURE (unisonStep, neon, renderUnisonNeon)->DenseRange (4, 64)->MinTime (0.1);
#else
BENCHMARK_CAPTURE (unisonStep, sse2, renderUnisonSse2)->DenseRange (4, 64)->MinTime (0.1);
BENCHMARK_CAPTURE (unisonStep, avx2, renderUnisonAvx2)->DenseRange (4, 64)->MinTime (0.1);
BENCHMARK_CAPTURE (unisonStep, avx512, renderUnisonAvx512)->DenseRange (4, 64)->MinTime (0.1);
#endif
BENCHMARK_CAPTURE (unisonStep, chosen, renderChosen)->DenseRange (4, 64)->MinTime (0.1);
