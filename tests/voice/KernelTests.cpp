#include "../../source/dsp/SuperSawVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    struct Kernel
    {
        const char* name;
        UnisonKernel render;
        bool available;
    };

    // The kernel that production picks for the bank's count.
    void renderChosen (const UnisonBankArrays& bank, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept
    {
        UnisonKernelChoice::forThisCpu().forCount (bank.count) (bank, shape, toneMix, leftSums, rightSums, numSamples);
    }

    const Kernel kernels[] =
    {
       #if defined (__aarch64__)
        { "NEON", renderUnisonNeon, true },
       #else
        { "SSE2", renderUnisonSse2, true },
        { "AVX2", renderUnisonAvx2, CpuFeatures::ofThisCpu().avx2 },
        { "AVX512", renderUnisonAvx512, CpuFeatures::ofThisCpu().avx512 },
       #endif
        { "chosen", renderChosen, true },
    };

    void PrintTo (const Kernel& kernel, std::ostream* stream)
    {
        *stream << kernel.name;
    }

    class UnisonKernels  : public testing::TestWithParam<Kernel>
    {
    protected:
        void SetUp() override
        {
            if (! GetParam().available)
                GTEST_SKIP() << GetParam().name << " needs a CPU that has it";
        }
    };

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    UnisonBank seededBank (int count, float frequency, float spread, juce::int64 seed)
    {
        UnisonBank bank;
        juce::Random generator (seed);

        // A first retuning at the full count leaves distinct records above a smaller count.
        bank.setUnisonCount (UnisonBank::maxOscillators);
        bank.updateOscillators (frequency * 1.5f, spread, true, 48000.0, generator);
        bank.setUnisonCount (count);
        bank.updateOscillators (frequency, spread, true, 48000.0, generator);
        return bank;
    }

    // Runs one kernel and the scalar reference on copies of one bank, block after block, and
    // reports the first difference in any sum or any of the 64 records.
    testing::AssertionResult matchesReference (const Kernel& kernel, const UnisonBank& start,
                                               float shape, float toneMix, const std::vector<int>& blockLengths)
    {
        auto reference = start, candidate = start;
        std::vector<float> referenceLeft, referenceRight, candidateLeft, candidateRight;

        for (const auto length : blockLengths)
        {
            for (auto* sums : { &referenceLeft, &referenceRight, &candidateLeft, &candidateRight })
                sums->assign ((size_t) length + 1, -123.0f);

            reference.renderSums (renderUnisonScalar, shape, toneMix, referenceLeft.data(), referenceRight.data(), length);
            candidate.renderSums (kernel.render, shape, toneMix, candidateLeft.data(), candidateRight.data(), length);

            for (size_t n = 0; n <= (size_t) length; ++n)
                if (! sameBits (candidateLeft[n], referenceLeft[n]) || ! sameBits (candidateRight[n], referenceRight[n]))
                    return testing::AssertionFailure() << "sample " << n << " of a block of " << length << ": ("
                                                       << candidateLeft[n] << ", " << candidateRight[n] << ") instead of ("
                                                       << referenceLeft[n] << ", " << referenceRight[n] << ")";

            for (int i = 0; i < UnisonBank::maxOscillators; ++i)
            {
                const auto expected = reference.getOscillator (i);
                const auto actual = candidate.getOscillator (i);

                if (! sameBits (actual.phase, expected.phase) || ! sameBits (actual.phaseIncrement, expected.phaseIncrement))
                    return testing::AssertionFailure() << "oscillator " << i << " after a block of " << length
                                                       << ": phase " << actual.phase << " instead of " << expected.phase;
            }
        }

        return testing::AssertionSuccess();
    }
}

TEST_P (UnisonKernels, MatchTheScalarReferenceBitForBitAtEveryCountShapeAndTone)
{
    // Lengths that end passes at every lane, and a long run that wraps every phase many times.
    const std::vector<int> blockLengths { 1, 7, 8, 9, 3, 64, 13, 4096, 5, 513 };
    const float corners[] = { 0.0f, 0.37f, 1.0f };

    for (int count = 2; count <= UnisonBank::maxOscillators; ++count)
    {
        const auto bank = seededBank (count, 20.0f + 97.0f * (float) count, 0.1f, count);

        for (const auto shape : corners)
            for (const auto toneMix : corners)
                ASSERT_TRUE (matchesReference (GetParam(), bank, shape, toneMix, blockLengths))
                    << count << " oscillators, shape " << shape << ", tone mix " << toneMix;
    }
}

TEST_P (UnisonKernels, MatchTheScalarReferenceAtExtremePitches)
{
    struct Case { float frequency, spread, shape, toneMix; };

    // The lowest and highest notes, no detune (equal phase steps), beyond the highest note,
    // and shapes and mixes near their ends.
    const Case cases[] =
    {
        { 8.175799f,  0.0f,   0.0f,  1.0f },
        { 12543.854f, 0.1f,   1.0f,  0.5f },
        { 440.0f,     0.0f,   0.01f, 0.99f },
        { 21000.0f,   0.1f,   0.5f,  0.0f },
    };

    for (const auto& c : cases)
        for (const auto count : { 4, 31, 64 })
            ASSERT_TRUE (matchesReference (GetParam(), seededBank (count, c.frequency, c.spread, 5), c.shape, c.toneMix, { 2048, 77 }))
                << c.frequency << " Hz, " << count << " oscillators";
}

INSTANTIATE_TEST_SUITE_P (Vector, UnisonKernels, testing::ValuesIn (kernels),
                          [] (const testing::TestParamInfo<Kernel>& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// The x86-64 kernels' choice by what the CPU reports.
#if ! defined (__aarch64__)
TEST (KernelChoice, ThisCpusFeaturesAgreeWithTheCompilersOwnCheck)
{
    // The compiler's runtime reads CPUID and XGETBV on its own.
    __builtin_cpu_init();
    const auto features = CpuFeatures::from (identifyCpu());
    EXPECT_EQ (features.avx2, __builtin_cpu_supports ("avx2") != 0);
    EXPECT_EQ (features.avx512, __builtin_cpu_supports ("avx512f") != 0);
}

// What CPUID claims and what the system saves (XCR0), as a virtual machine or an old system may
// report them: a wide kernel only where both allow it, and the kernels chosen then must run.
TEST (KernelChoice, FollowsWhatTheCpuReportsAndTheSystemSaves)
{
    constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28, avx2 = 1u << 5, avx512f = 1u << 16;

    struct Case
    {
        const char* what;
        CpuIdentification identification;
        bool expectAvx2, expectAvx512;
    };

    const Case cases[] =
    {
        { "everything, all states saved",          { osxsave | avx, avx2 | avx512f, 0xe7 }, true,  true  },
        { "AVX-512, the system saves no 512-bit state", { osxsave | avx, avx2 | avx512f, 0x07 }, true,  false },
        { "AVX-512, no mask state (bit 5)",         { osxsave | avx, avx2 | avx512f, 0xc7 }, true,  false },
        { "AVX-512, no upper halves (bit 6)",       { osxsave | avx, avx2 | avx512f, 0xa7 }, true,  false },
        { "AVX-512, no upper registers (bit 7)",    { osxsave | avx, avx2 | avx512f, 0x67 }, true,  false },
        { "AVX-512, no 256-bit state (bit 2)",      { osxsave | avx, avx2 | avx512f, 0xe3 }, false, false },
        { "AVX-512 and AVX2, no XSAVE for the system", { avx, avx2 | avx512f, 0 },          false, false },
        { "AVX-512 F without AVX2",                 { osxsave | avx, avx512f, 0xe7 },        false, false },
        { "AVX2 only",                              { osxsave | avx, avx2, 0x07 },           true,  false },
        { "nothing beyond SSE2",                    { 0, 0, 0 },                             false, false },
    };

    const auto& thisCpu = CpuFeatures::ofThisCpu();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto features = CpuFeatures::from (c.identification);
        EXPECT_EQ (features.avx2, c.expectAvx2);
        EXPECT_EQ (features.avx512, c.expectAvx512);

        const UnisonKernelChoice choice (features);

        for (int count = 2; count <= UnisonBank::maxOscillators; ++count)
        {
            const auto kernel = choice.forCount (count);
            ASSERT_TRUE (kernel == renderUnisonSse2 || (kernel == renderUnisonAvx2 && features.avx2)
                          || (kernel == renderUnisonAvx512 && features.avx512)) << count << " oscillators";

            // Only what this CPU runs too.
            if ((kernel == renderUnisonAvx2 && ! thisCpu.avx2) || (kernel == renderUnisonAvx512 && ! thisCpu.avx512))
                continue;

            ASSERT_TRUE (matchesReference ({ "chosen", kernel, true }, seededBank (count, 440.0f, 0.1f, count), 0.5f, 0.5f, { 100 }))
                << count << " oscillators";
        }
    }
}
#endif

//==============================================================================
// The Windows build's std::fma, run under Wine, does not round once: it gets about a quarter of
// the remainders in [1, 2) wrong. So the model below cannot be tried there, where the NEON kernel
// never runs either.
#if ! defined (_WIN32)
namespace
{
    // The NEON kernel's division by 2 pi (Neon::divideByTwoPi): the product with the rounded
    // reciprocal, corrected by its fused remainder.
    float divideByTwoPiThroughTheReciprocal (float v)
    {
        constexpr float twoPi = 6.2831855f;
        constexpr float reciprocal = 1.0f / twoPi;
        const auto estimate = v * reciprocal;
        return std::fma (std::fma (-estimate, twoPi, v), reciprocal, estimate);
    }

    float floatFromBits (std::uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (float));
        return value;
    }
}

TEST (UnisonDivision, ThroughTheReciprocalRoundsAsTheDivisionFromTwoToTheMinus104)
{
    // Every step scales exactly by a power of two while nothing becomes subnormal, so each
    // binade behaves as [1, 2) does: that one in full, the others sampled, up to the largest
    // float, and the saw of every phase below the bound (exactly -1 either way).
    const auto divisionMatchesFrom = [] (std::uint32_t first, std::uint32_t end, std::uint32_t step)
    {
        for (auto bits = first; bits < end; bits += step)
        {
            const auto v = floatFromBits (bits);

            if (! sameBits (divideByTwoPiThroughTheReciprocal (v), v / 6.2831855f))
                return testing::AssertionFailure() << v << " / 2 pi";
        }

        return testing::AssertionSuccess();
    };

    EXPECT_TRUE (divisionMatchesFrom (0x3f800000u, 0x40000000u, 1));
    EXPECT_TRUE (divisionMatchesFrom (0x0b800000u, 0x7f800000u, 4093));

    for (std::uint32_t bits = 0; bits < 0x0b800000u; bits += 4093)
    {
        const auto v = floatFromBits (bits);
        ASSERT_TRUE (sameBits (divideByTwoPiThroughTheReciprocal (v) - 1.0f, v / 6.2831855f - 1.0f)) << v;
    }
}
#endif
