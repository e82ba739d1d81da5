// Compiled with AVX-512 F enabled: nothing here may be reached on a CPU without it, so this file
// includes no other code that the rest of the plug-in could share.

#include "UnisonBankKernels.h"

#include "UnisonBankKernelsVector.h"

#include <immintrin.h>

namespace
{
    // Only AVX-512 F instructions, which every AVX-512 CPU has: the bitwise operations go
    // through the integer forms, since their float forms need AVX-512 DQ.
    struct Avx512
    {
        using Vector = __m512;
        static constexpr int width = 16;

        static Vector broadcast (float x)                   { return _mm512_set1_ps (x); }
        static Vector load (const float* source)            { return _mm512_loadu_ps (source); }
        static void store (float* destination, Vector v)    { _mm512_storeu_ps (destination, v); }
        static Vector add (Vector a, Vector b)              { return _mm512_add_ps (a, b); }
        static Vector sub (Vector a, Vector b)              { return _mm512_sub_ps (a, b); }
        static Vector mul (Vector a, Vector b)              { return _mm512_mul_ps (a, b); }
        static Vector divideByTwoPi (Vector v)              { return _mm512_div_ps (v, _mm512_set1_ps (6.2831855f)); }
        static Vector min (Vector a, Vector b)              { return _mm512_min_ps (a, b); }
        static Vector max (Vector a, Vector b)              { return _mm512_max_ps (a, b); }

        static Vector subtractWhereAbove (Vector v, Vector limit)
        {
            return _mm512_mask_sub_ps (v, _mm512_cmp_ps_mask (v, limit, _CMP_GT_OQ), v, limit);
        }

        static Vector copySign (Vector magnitude, Vector sign)
        {
            const auto signBit = _mm512_set1_epi32 (static_cast<int> (0x80000000u));
            return _mm512_castsi512_ps (_mm512_or_si512 (_mm512_andnot_si512 (signBit, _mm512_castps_si512 (magnitude)),
                                                         _mm512_and_si512 (signBit, _mm512_castps_si512 (sign))));
        }

        static Vector lookUpTruncated (const float* table, Vector position)
        {
            const auto index = _mm512_and_si512 (_mm512_cvttps_epi32 (position), _mm512_set1_epi32 (511));
            return _mm512_i32gather_ps (index, table, 4);
        }

        static void storeFirstLanes (float* destination, Vector v, int numLanes)
        {
            _mm512_mask_storeu_ps (destination, (__mmask16) ((1u << numLanes) - 1u), v);
        }

        // 16 x 16: pairs, then fours within each 128-bit quarter, then the quarters themselves.
        static void transpose (Vector (&rows)[width])
        {
            Vector t[width], u[width];

            for (int i = 0; i < width; i += 2)
            {
                t[i] = _mm512_unpacklo_ps (rows[i], rows[i + 1]);
                t[i + 1] = _mm512_unpackhi_ps (rows[i], rows[i + 1]);
            }

            for (int i = 0; i < width; i += 4)
            {
                u[i] = _mm512_shuffle_ps (t[i], t[i + 2], _MM_SHUFFLE (1, 0, 1, 0));
                u[i + 1] = _mm512_shuffle_ps (t[i], t[i + 2], _MM_SHUFFLE (3, 2, 3, 2));
                u[i + 2] = _mm512_shuffle_ps (t[i + 1], t[i + 3], _MM_SHUFFLE (1, 0, 1, 0));
                u[i + 3] = _mm512_shuffle_ps (t[i + 1], t[i + 3], _MM_SHUFFLE (3, 2, 3, 2));
            }

            // Quarter k of u[4q + j] now holds column 4k + j of rows 4q to 4q + 3; row 4k + j of
            // the result gathers that quarter from u[j], u[4 + j], u[8 + j] and u[12 + j].
            for (int j = 0; j < 4; ++j)
            {
                const auto a = _mm512_shuffle_f32x4 (u[j], u[4 + j], _MM_SHUFFLE (2, 0, 2, 0));
                const auto b = _mm512_shuffle_f32x4 (u[8 + j], u[12 + j], _MM_SHUFFLE (2, 0, 2, 0));
                const auto c = _mm512_shuffle_f32x4 (u[j], u[4 + j], _MM_SHUFFLE (3, 1, 3, 1));
                const auto d = _mm512_shuffle_f32x4 (u[8 + j], u[12 + j], _MM_SHUFFLE (3, 1, 3, 1));

                rows[j] = _mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (2, 0, 2, 0));
                rows[8 + j] = _mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (3, 1, 3, 1));
                rows[4 + j] = _mm512_shuffle_f32x4 (c, d, _MM_SHUFFLE (2, 0, 2, 0));
                rows[12 + j] = _mm512_shuffle_f32x4 (c, d, _MM_SHUFFLE (3, 1, 3, 1));
            }
        }
    };
}

void renderUnisonAvx512 (const UnisonBankArrays& bank, float shape, float toneMix,
                         float* leftSums, float* rightSums, int numSamples) noexcept
{
    renderUnisonVector<Avx512> (bank, shape, toneMix, leftSums, rightSums, numSamples);
}
