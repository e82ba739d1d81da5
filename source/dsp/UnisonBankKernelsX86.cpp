// The x86-64 kernels' shared part: the SSE2 kernel, which every x86-64 CPU runs, the CPU's
// identification and the choice among SSE2, AVX2 and AVX-512 for each count.

#include "UnisonBankKernels.h"

#include "UnisonBankKernelsVector.h"

#include <cpuid.h>
#include <emmintrin.h>

namespace
{
    struct Sse2
    {
        using Vector = __m128;
        static constexpr int width = 4;

        static Vector broadcast (float x)                   { return _mm_set1_ps (x); }
        static Vector load (const float* source)            { return _mm_loadu_ps (source); }
        static void store (float* destination, Vector v)    { _mm_storeu_ps (destination, v); }
        static Vector add (Vector a, Vector b)              { return _mm_add_ps (a, b); }
        static Vector sub (Vector a, Vector b)              { return _mm_sub_ps (a, b); }
        static Vector mul (Vector a, Vector b)              { return _mm_mul_ps (a, b); }
        static Vector divideByTwoPi (Vector v)              { return _mm_div_ps (v, _mm_set1_ps (6.2831855f)); }
        static Vector min (Vector a, Vector b)              { return _mm_min_ps (a, b); }
        static Vector max (Vector a, Vector b)              { return _mm_max_ps (a, b); }

        // Subtracting 0 where v does not lie above the limit leaves it exactly as it is.
        static Vector subtractWhereAbove (Vector v, Vector limit)
        {
            return _mm_sub_ps (v, _mm_and_ps (_mm_cmpgt_ps (v, limit), limit));
        }

        static Vector copySign (Vector magnitude, Vector sign)
        {
            const auto signBit = _mm_set1_ps (-0.0f);
            return _mm_or_ps (_mm_andnot_ps (signBit, magnitude), _mm_and_ps (signBit, sign));
        }

        // SSE2 has no gather: the four truncated indices are read back one by one.
        static Vector lookUpTruncated (const float* table, Vector position)
        {
            alignas (16) int index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index),
                             _mm_and_si128 (_mm_cvttps_epi32 (position), _mm_set1_epi32 (511)));
            return _mm_setr_ps (table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
        }

        static void storeFirstLanes (float* destination, Vector v, int numLanes)
        {
            if (numLanes == width)
            {
                _mm_storeu_ps (destination, v);
                return;
            }

            alignas (16) float lanes[width];
            _mm_store_ps (lanes, v);

            for (int i = 0; i < numLanes; ++i)
                destination[i] = lanes[i];
        }

        static void transpose (Vector (&rows)[width])
        {
            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
        }
    };
}

void renderUnisonSse2 (const UnisonBankArrays& bank, float shape, float toneMix,
                       float* leftSums, float* rightSums, int numSamples) noexcept
{
    renderUnisonVector<Sse2> (bank, shape, toneMix, leftSums, rightSums, numSamples);
}

//==============================================================================
CpuIdentification identifyCpu() noexcept
{
    CpuIdentification identification;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx))
        identification.leaf1Ecx = ecx;

    if (__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx))
        identification.leaf7Ebx = ebx;

    // XGETBV faults unless the system has enabled it, which OSXSAVE reports.
    if ((identification.leaf1Ecx & (1u << 27)) != 0)
    {
        std::uint32_t low = 0, high = 0;
        asm volatile ("xgetbv" : "=a" (low), "=d" (high) : "c" (0));
        identification.xcr0 = ((std::uint64_t) high << 32) | low;
    }

    return identification;
}

CpuFeatures CpuFeatures::from (const CpuIdentification& identification) noexcept
{
    const auto has = [] (std::uint64_t bits, std::uint64_t wanted) { return (bits & wanted) == wanted; };

    CpuFeatures features;
    features.avx2 = has (identification.leaf1Ecx, (1u << 27) | (1u << 28))
                     && has (identification.leaf7Ebx, 1u << 5)
                     && has (identification.xcr0, (1u << 1) | (1u << 2));
    features.avx512 = features.avx2
                       && has (identification.leaf7Ebx, 1u << 16)
                       && has (identification.xcr0, (1u << 5) | (1u << 6) | (1u << 7));
    return features;
}

const CpuFeatures& CpuFeatures::ofThisCpu() noexcept
{
    static const auto features = from (identifyCpu());
    return features;
}

//==============================================================================
namespace
{
    enum class VectorForm { sse2, avx2, avx512 };

    // The fastest form for each count, as the unison step's benchmarks measure it on an AMD EPYC
    // with AVX-512 (see docs/speed.md): AVX-512 from 9 oscillators up; below that the
    // 16-lane transposition of the phases costs more than it saves, and AVX2 is ahead. AVX2 is
    // ahead of SSE2 at every count.
    VectorForm fastestForm (int count)
    {
        return count >= 9 ? VectorForm::avx512 : VectorForm::avx2;
    }
}

UnisonKernelChoice::UnisonKernelChoice (const CpuFeatures& features) noexcept
{
    for (int count = 0; count <= maxCount; ++count)
    {
        auto form = fastestForm (count);

        if (form == VectorForm::avx512 && ! features.avx512)
            form = VectorForm::avx2;

        if (form == VectorForm::avx2 && ! features.avx2)
            form = VectorForm::sse2;

        kernels[(size_t) count] = form == VectorForm::avx512 ? renderUnisonAvx512
                                : form == VectorForm::avx2   ? renderUnisonAvx2
                                                             : renderUnisonSse2;
    }
}

const UnisonKernelChoice& UnisonKernelChoice::forThisCpu() noexcept
{
    static const UnisonKernelChoice kernels (CpuFeatures::ofThisCpu());
    return kernels;
}
