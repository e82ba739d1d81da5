#pragma once

#include "UnisonBankKernels.h"

#include <cstddef>

/*  The vector form of the per-sample step, written once for any lane width. Simd supplies the
    vector type and its operations (SSE2 or NEON with 4 lanes, AVX2 with 8, AVX-512 with 16); each
    kernel's own file instantiates it with its Simd, inside an anonymous namespace so that no
    code compiled for one instruction set can stand in for another's.

    The samples are taken in passes of `width`. A pass first steps the phases: each sample
    advances every group of `width` oscillators in turn (the groups are independent, so their
    work overlaps in the CPU) and keeps the phases each oscillator had, one lane per oscillator.
    Each group's phases are then transposed to one vector per oscillator with one lane per
    sample, and the rest of the step (saw, shape, sine, blend and pan) runs oscillator by
    oscillator on those vectors, adding each term to the pass's sums in oscillator order, as
    the scalar step adds them. So the costly part of the step works on full vectors at any
    count, and only the phases are transposed.

    The loop works on copies of the bank's arrays next to its own scratch on the stack: its
    speed then does not depend on where the voice happens to lie in memory relative to that
    scratch (a load may wait on an unrelated store whose address shares its low 12 bits).
*/
template <typename Simd>
void renderUnisonVector (const UnisonBankArrays& bank, float shape, float toneMix,
                         float* leftSums, float* rightSums, int numSamples) noexcept
{
    using Vector = typename Simd::Vector;
    constexpr int width = Simd::width;
    constexpr auto lanes = static_cast<std::size_t> (width); // as an array bound
    constexpr int maxOscillators = 64;

    const auto zero = Simd::broadcast (0.0f);
    const auto one = Simd::broadcast (1.0f);
    const auto minusOne = Simd::broadcast (-1.0f);
    const auto half = Simd::broadcast (0.5f);
    const auto twoPi = Simd::broadcast (6.2831855f);
    const auto threeHalvesPi = Simd::broadcast (4.712389f);
    const auto tableSize = Simd::broadcast (512.0f);
    const auto shapeAmount = Simd::broadcast (shape);
    const auto sineMix = Simd::broadcast (1.0f - toneMix);
    const auto sawMix = Simd::broadcast (toneMix);

    // Whole groups are stepped; lanes beyond the count work on copies and are never stored back.
    const auto groupsEnd = (bank.count + width - 1) / width * width;

    alignas (64) float phases[maxOscillators], increments[maxOscillators];
    alignas (64) float leftWeights[maxOscillators], rightWeights[maxOscillators];

    // The phases of one pass, by sample; the samples after a short last pass keep what they
    // hold, and what is worked out from them is never stored.
    alignas (64) float phasesBySample[lanes][maxOscillators] {};

    for (int first = 0; first < groupsEnd; first += width)
    {
        Simd::store (phases + first, Simd::load (bank.phases + first));
        Simd::store (increments + first, Simd::load (bank.phaseIncrements + first));

        const auto rightWeight = Simd::mul (Simd::add (Simd::load (bank.pans + first), one), half);
        Simd::store (rightWeights + first, rightWeight);
        Simd::store (leftWeights + first, Simd::sub (one, rightWeight));
    }

    for (int passStart = 0; passStart < numSamples; passStart += width)
    {
        const auto passLength = numSamples - passStart < width ? numSamples - passStart : width;

        for (int s = 0; s < passLength; ++s)
        {
            for (int first = 0; first < groupsEnd; first += width)
            {
                const auto phase = Simd::load (phases + first);
                Simd::store (phasesBySample[s] + first, phase);
                Simd::store (phases + first, Simd::subtractWhereAbove (Simd::add (phase, Simd::load (increments + first)), twoPi));
            }
        }

        auto leftSum = zero;
        auto rightSum = zero;

        for (int first = 0; first < groupsEnd; first += width)
        {
            Vector phaseRows[lanes];

            for (int s = 0; s < width; ++s)
                phaseRows[s] = Simd::load (phasesBySample[s] + first);

            Simd::transpose (phaseRows);

            const auto inUse = bank.count - first < width ? bank.count - first : width;

            for (int i = 0; i < inUse; ++i)
            {
                const auto phase = phaseRows[i];

                const auto saw = Simd::sub (Simd::divideByTwoPi (Simd::add (phase, phase)), one);

                // Clamping as min, then max, gives exactly the scalar comparisons' result.
                const auto pushed = Simd::add (saw, Simd::copySign (shapeAmount, saw));
                const auto shaped = Simd::max (Simd::min (pushed, one), minusOne);

                const auto tablePosition = Simd::divideByTwoPi (Simd::mul (Simd::add (phase, threeHalvesPi), tableSize));
                const auto sine = Simd::lookUpTruncated (bank.sineTable, tablePosition);

                const auto x = Simd::add (Simd::mul (sineMix, sine), Simd::mul (shaped, sawMix));
                rightSum = Simd::add (rightSum, Simd::mul (x, Simd::broadcast (rightWeights[first + i])));
                leftSum = Simd::add (leftSum, Simd::mul (x, Simd::broadcast (leftWeights[first + i])));
            }
        }

        Simd::storeFirstLanes (leftSums + passStart, leftSum, passLength);
        Simd::storeFirstLanes (rightSums + passStart, rightSum, passLength);
    }

    for (int i = 0; i < bank.count; ++i)
        bank.phases[i] = phases[i];
}
