// The 64-bit ARM kernel: Advanced SIMD (NEON) is part of every ARMv8-A core, so this kernel
// needs no detection and runs at every count.

#include "UnisonBankKernels.h"

#include "UnisonBankKernelsVector.h"

#include <arm_neon.h>

namespace
{
    struct Neon
    {
        using Vector = float32x4_t;
        static constexpr int width = 4;

        static Vector broadcast (float x)                   { return vdupq_n_f32 (x); }
        static Vector load (const float* source)            { return vld1q_f32 (source); }
        static void store (float* destination, Vector v)    { vst1q_f32 (destination, v); }
        static Vector add (Vector a, Vector b)              { return vaddq_f32 (a, b); }
        static Vector sub (Vector a, Vector b)              { return vsubq_f32 (a, b); }
        static Vector mul (Vector a, Vector b)              { return vmulq_f32 (a, b); }
        static Vector min (Vector a, Vector b)              { return vminq_f32 (a, b); }
        static Vector max (Vector a, Vector b)              { return vmaxq_f32 (a, b); }

        /*  The quotient rounded as a division rounds it, without the division, which the cores
            do not pipeline (on llvm-mca's Cortex-A57 model, one four-lane division every 34
            cycles). q = v / 2pi from the rounded reciprocal is off by at most an ulp; the fused
            v - q 2pi is its exact remainder, and q plus the remainder times the reciprocal,
            fused, rounds to the correctly rounded quotient. That holds for every float from
            2^-104 up (all of them were tried; the kernel tests' UnisonDivision tries one binade
            in full and a sample of the rest). The kernel divides nothing smaller but twice a
            phase, whose saw is exactly -1 either way.
        */
        static Vector divideByTwoPi (Vector v)
        {
            const auto twoPi = vdupq_n_f32 (6.2831855f);
            const auto reciprocal = vdupq_n_f32 (1.0f / 6.2831855f);
            const auto estimate = vmulq_f32 (v, reciprocal);
            const auto remainder = vfmsq_f32 (v, estimate, twoPi);
            return vfmaq_f32 (estimate, remainder, reciprocal);
        }

        // Subtracting 0 where v does not lie above the limit leaves it exactly as it is.
        static Vector subtractWhereAbove (Vector v, Vector limit)
        {
            return vsubq_f32 (v, vreinterpretq_f32_u32 (vandq_u32 (vcgtq_f32 (v, limit), vreinterpretq_u32_f32 (limit))));
        }

        static Vector copySign (Vector magnitude, Vector sign)
        {
            return vbslq_f32 (vdupq_n_u32 (0x80000000u), sign, magnitude);
        }

        /*  There is no gather: each lane's entry is loaded on its own, its index moved from the
            vector register, into two halves loaded side by side and then joined, so that no
            load waits for more than one other. Of the ways measured with llvm-mca (see
            docs/speed.md, on 64-bit ARM) this is the quickest on the Cortex-A53 and A57
            models; a table lookup instruction (TBL) reads at most 64 bytes of the 2 KiB table.
        */
        static Vector lookUpTruncated (const float* table, Vector position)
        {
            const auto index = vandq_u32 (vreinterpretq_u32_s32 (vcvtq_s32_f32 (position)), vdupq_n_u32 (511));

            const auto low = vld1_lane_f32 (table + vgetq_lane_u32 (index, 1), vld1_dup_f32 (table + vgetq_lane_u32 (index, 0)), 1);
            const auto high = vld1_lane_f32 (table + vgetq_lane_u32 (index, 3), vld1_dup_f32 (table + vgetq_lane_u32 (index, 2)), 1);
            return vcombine_f32 (low, high);
        }

        static void storeFirstLanes (float* destination, Vector v, int numLanes)
        {
            if (numLanes == width)
            {
                vst1q_f32 (destination, v);
                return;
            }

            float lanes[width];
            vst1q_f32 (lanes, v);

            for (int i = 0; i < numLanes; ++i)
                destination[i] = lanes[i];
        }

        static void transpose (Vector (&rows)[width])
        {
            const auto t0 = vreinterpretq_f64_f32 (vtrn1q_f32 (rows[0], rows[1]));
            const auto t1 = vreinterpretq_f64_f32 (vtrn2q_f32 (rows[0], rows[1]));
            const auto t2 = vreinterpretq_f64_f32 (vtrn1q_f32 (rows[2], rows[3]));
            const auto t3 = vreinterpretq_f64_f32 (vtrn2q_f32 (rows[2], rows[3]));

            rows[0] = vreinterpretq_f32_f64 (vtrn1q_f64 (t0, t2));
            rows[1] = vreinterpretq_f32_f64 (vtrn1q_f64 (t1, t3));
            rows[2] = vreinterpretq_f32_f64 (vtrn2q_f64 (t0, t2));
            rows[3] = vreinterpretq_f32_f64 (vtrn2q_f64 (t1, t3));
        }
    };
}

void renderUnisonNeon (const UnisonBankArrays& bank, float shape, float toneMix,
                       float* leftSums, float* rightSums, int numSamples) noexcept
{
    renderUnisonVector<Neon> (bank, shape, toneMix, leftSums, rightSums, numSamples);
}

//==============================================================================
// About three times as fast as the scalar step on each of llvm-mca's models of these cores
// (benchmarks/arm-estimate.sh).
UnisonKernelChoice::UnisonKernelChoice() noexcept
{
    kernels.fill (renderUnisonNeon);
}

const UnisonKernelChoice& UnisonKernelChoice::forThisCpu() noexcept
{
    static const UnisonKernelChoice choice;
    return choice;
}
