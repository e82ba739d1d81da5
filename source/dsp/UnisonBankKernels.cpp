#include "UnisonBankKernels.h"

#include <cmath>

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
