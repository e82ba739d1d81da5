#include "UnisonBankKernels.h"

#include "UnisonBankKernelsVector.h"

#include <cmath>

#include <emmintrin.h>

void renderUnisonScalar (const UnisonBankArrays& bank, float shape, float toneMix,
                         float* leftSums, float* rightSums, int numSamples) noexcept
{
    constexpr float twoPi = 6.2831855f;
    constexpr float threeHalvesPi = 4.712389f;

    for (int n = 0; n < numSamples; ++n)
    {
        auto leftSum = 0.0f;
        auto rightSum = 0.0f;

        for (int i = 0; i < bank.count; ++i)
        {
            const auto p = bank.phases[i];

            const auto saw = (p + p) / twoPi - 1.0f;

            const auto rightWeight = (bank.pans[i] + 1.0f) * 0.5f;
            const auto leftWeight = 1.0f - rightWeight;

            const auto pushed = saw + std::copysign (shape, saw);
            const auto shaped = pushed < -1.0f ? -1.0f : (pushed > 1.0f ? 1.0f : pushed);

            // The table holds sin; reading it a quarter cycle early gives -cos, which starts
            // the cycle at -1 like the saw. Phases are never negative, so neither is the index.
            const auto index = (int) ((p + threeHalvesPi) * 512.0f / twoPi) % 512;
            const auto sine = bank.sineTable[index];

            const auto x = (1.0f - toneMix) * sine + shaped * toneMix;
            rightSum += x * rightWeight;
            leftSum += x * leftWeight;

            auto next = p + bank.phaseIncrements[i];

            if (next > twoPi)
                next -= twoPi;

            bank.phases[i] = next;
        }

        leftSums[n] = leftSum;
        rightSums[n] = rightSum;
    }
}

//==============================================================================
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
        static Vector div (Vector a, Vector b)              { return _mm_div_ps (a, b); }
        static Vector min (Vector a, Vector b)              { return _mm_min_ps (a, b); }
        static Vector max (Vector a, Vector b)              { return _mm_max_ps (a, b); }
        static Vector bitAnd (Vector a, Vector b)           { return _mm_and_ps (a, b); }
        static Vector greaterThan (Vector a, Vector b)      { return _mm_cmpgt_ps (a, b); }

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
bool cpuHasAvx2() noexcept
{
    // The compiler's runtime check also confirms that the system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

UnisonKernel chooseUnisonKernel() noexcept
{
    return cpuHasAvx2() ? renderUnisonAvx2 : renderUnisonSse2;
}
