// Compiled with AVX2 enabled: nothing here may be reached on a CPU without it, so this file
// includes no other code that the rest of the plug-in could share.

#include "UnisonBankKernels.h"

#include "UnisonBankKernelsVector.h"

#include <immintrin.h>

namespace
{
    struct Avx2
    {
        using Vector = __m256;
        static constexpr int width = 8;

        static Vector broadcast (float x)                   { return _mm256_set1_ps (x); }
        static Vector load (const float* source)            { return _mm256_loadu_ps (source); }
        static void store (float* destination, Vector v)    { _mm256_storeu_ps (destination, v); }
        static Vector add (Vector a, Vector b)              { return _mm256_add_ps (a, b); }
        static Vector sub (Vector a, Vector b)              { return _mm256_sub_ps (a, b); }
        static Vector mul (Vector a, Vector b)              { return _mm256_mul_ps (a, b); }
        static Vector divideByTwoPi (Vector v)              { return _mm256_div_ps (v, _mm256_set1_ps (6.2831855f)); }
        static Vector min (Vector a, Vector b)              { return _mm256_min_ps (a, b); }
        static Vector max (Vector a, Vector b)              { return _mm256_max_ps (a, b); }

        // Subtracting 0 where v does not lie above the limit leaves it exactly as it is.
        static Vector subtractWhereAbove (Vector v, Vector limit)
        {
            return _mm256_sub_ps (v, _mm256_and_ps (_mm256_cmp_ps (v, limit, _CMP_GT_OQ), limit));
        }

        static Vector copySign (Vector magnitude, Vector sign)
        {
            const auto signBit = _mm256_set1_ps (-0.0f);
            return _mm256_or_ps (_mm256_andnot_ps (signBit, magnitude), _mm256_and_ps (signBit, sign));
        }

        static Vector lookUpTruncated (const float* table, Vector position)
        {
            const auto index = _mm256_and_si256 (_mm256_cvttps_epi32 (position), _mm256_set1_epi32 (511));
            return _mm256_i32gather_ps (table, index, 4);
        }

        static void storeFirstLanes (float* destination, Vector v, int numLanes)
        {
            if (numLanes == width)
            {
                _mm256_storeu_ps (destination, v);
                return;
            }

            const auto inUse = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (numLanes), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_maskstore_ps (destination, inUse, v);
        }

        static void transpose (Vector (&rows)[width])
        {
            const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]);
            const auto t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
            const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]);
            const auto t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
            const auto t4 = _mm256_unpacklo_ps (rows[4], rows[5]);
            const auto t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
            const auto t6 = _mm256_unpacklo_ps (rows[6], rows[7]);
            const auto t7 = _mm256_unpackhi_ps (rows[6], rows[7]);

            const auto u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
            const auto u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
            const auto u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
            const auto u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
            const auto u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
            const auto u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
            const auto u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
            const auto u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));

            rows[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
            rows[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
            rows[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
            rows[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
            rows[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
            rows[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
            rows[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
            rows[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
        }
    };
}

void renderUnisonAvx2 (const UnisonBankArrays& bank, float shape, float toneMix,
                       float* leftSums, float* rightSums, int numSamples) noexcept
{
    renderUnisonVector<Avx2> (bank, shape, toneMix, leftSums, rightSums, numSamples);
}
