#pragma once

/*  The unison bank's per-sample step, run over a stretch of output samples, in three forms:

    - renderUnisonScalar: the reference, written as the step reads, one oscillator and one
      sample at a time;
    - renderUnisonSse2 and renderUnisonAvx2: the same step for 4 or 8 oscillators at once.

    All three give bit-identical results: every oscillator goes through the same single-precision
    operations in the same order (the same exact divisions, a truncating table index, the same
    clamp and wrap), and each sample's left and right sums add the oscillators' terms in index
    order starting from 0. The vector forms get there by stepping the oscillators a group at a
    time through a pass of several samples, then turning each group's terms from (sample,
    oscillator) into (oscillator, sample) order and adding them oscillator by oscillator to one
    sum per sample (UnisonBankKernelsVector.h).

    The AVX2 form is compiled on its own with AVX2 enabled and is only called when the CPU and
    the system support it (chooseUnisonKernel); everything else runs on any x86-64 CPU. No kernel
    is compiled with contracted multiply-adds, which would change the rounding.
*/

/** The bank's oscillators as a kernel sees them: the first count entries of each array are in
    use; the arrays hold UnisonBank::maxOscillators entries, so a kernel may read whole groups.
*/
struct UnisonBankArrays
{
    float* phases;
    const float* phaseIncrements;
    const float* pans;
    const float* sineTable;   // 512 entries
    int count;
};

/** Runs the per-sample step numSamples times: each sample's two sums go to leftSums and
    rightSums, and every oscillator in use advances by one sample.
*/
using UnisonKernel = void (*) (const UnisonBankArrays& bank, float shape, float toneMix,
                               float* leftSums, float* rightSums, int numSamples) noexcept;

void renderUnisonScalar (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;
void renderUnisonSse2 (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

/** Only for a CPU where cpuHasAvx2() is true. */
void renderUnisonAvx2 (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

/** True when the CPU has AVX2 and the system saves its registers. */
bool cpuHasAvx2() noexcept;

/** The fastest kernel this CPU can run. */
UnisonKernel chooseUnisonKernel() noexcept;
