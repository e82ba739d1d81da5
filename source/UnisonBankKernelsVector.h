#pragma once

#include "UnisonBankKernels.h"

#include <cstddef>

/*  The vector form of the per-sample step, written once for any lane width. Simd supplies the
    vector type and its operations (SSE2 with 4 lanes, AVX2 with 8); each kernel's own file
    instantiates it with its Simd, inside an anonymous namespace so that no code compiled for
    one instruction set can stand in for another's.

    The bank is walked in groups of `width` oscillators, and the samples in passes of `width`.
    Within a pass, each sample steps every group in turn (the groups are independent, so their
    work overlaps in the CPU) and keeps each group's terms, one lane per oscillator. After the
    pass, each group's terms are transposed to one vector per oscillator with one lane per
    sample, and added to the pass's sums in oscillator order, as the scalar step adds them.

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

    alignas (32) float phases[maxOscillators], increments[maxOscillators];
    alignas (32) float leftWeights[maxOscillators], rightWeights[maxOscillators];
    alignas (32) float leftTerms[lanes][maxOscillators], rightTerms[lanes][maxOscillators];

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

                const auto saw = Simd::sub (Simd::div (Simd::add (phase, phase), twoPi), one);

                // Clamping as min, then max, gives exactly the scalar comparisons' result.
                const auto pushed = Simd::add (saw, Simd::copySign (shapeAmount, saw));
                const auto shaped = Simd::max (Simd::min (pushed, one), minusOne);

                const auto tablePosition = Simd::div (Simd::mul (Simd::add (phase, threeHalvesPi), tableSize), twoPi);
                const auto sine = Simd::lookUpTruncated (bank.sineTable, tablePosition);

                const auto x = Simd::add (Simd::mul (sineMix, sine), Simd::mul (shaped, sawMix));
                Simd::store (rightTerms[s] + first, Simd::mul (x, Simd::load (rightWeights + first)));
                Simd::store (leftTerms[s] + first, Simd::mul (x, Simd::load (leftWeights + first)));

                // Subtracting 0 where the phase does not wrap leaves it exactly as it is.
                const auto advanced = Simd::add (phase, Simd::load (increments + first));
                Simd::store (phases + first, Simd::sub (advanced, Simd::bitAnd (Simd::greaterThan (advanced, twoPi), twoPi)));
            }
        }

        auto leftSum = zero;
        auto rightSum = zero;

        for (int first = 0; first < groupsEnd; first += width)
        {
            Vector left[lanes], right[lanes];

            for (int s = 0; s < width; ++s)
            {
                left[s] = s < passLength ? Simd::load (leftTerms[s] + first) : zero;
                right[s] = s < passLength ? Simd::load (rightTerms[s] + first) : zero;
            }

            Simd::transpose (left);
            Simd::transpose (right);

            const auto inUse = bank.count - first < width ? bank.count - first : width;

            for (int i = 0; i < inUse; ++i)
            {
                leftSum = Simd::add (leftSum, left[i]);
                rightSum = Simd::add (rightSum, right[i]);
            }
        }

        Simd::storeFirstLanes (leftSums + passStart, leftSum, passLength);
        Simd::storeFirstLanes (rightSums + passStart, rightSum, passLength);
    }

    for (int i = 0; i < bank.count; ++i)
        bank.phases[i] = phases[i];
}
