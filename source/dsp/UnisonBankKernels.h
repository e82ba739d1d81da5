#pragma once

/*  The unison bank's per-sample step, run over a stretch of output samples:

    - renderUnisonScalar: the reference, written as the step reads, one oscillator and one
      sample at a time;
    - on x86-64, renderUnisonSse2, renderUnisonAvx2 and renderUnisonAvx512: the same step in
      vectors of 4, 8 or 16 lanes; on 64-bit ARM, renderUnisonNeon, in vectors of 4.

    All give bit-identical results: every oscillator goes through the same single-precision
    operations in the same order (the same exactly rounded divisions, a truncating table index,
    the same clamp and wrap), and each sample's left and right sums add the oscillators' terms
    in index order starting from 0. The vector forms get there by stepping the phases a group of
    oscillators at a time through a pass of several samples, turning each group's phases from
    (sample, oscillator) into (oscillator, sample) order, and working out each oscillator's terms
    for all the pass's samples at once, added oscillator by oscillator to one sum per sample
    (UnisonBankKernelsVector.h).

    The AVX2 and AVX-512 forms are compiled on their own with their instruction sets enabled and
    are only called where the CPU has them and the system saves their registers
    (UnisonKernelChoice); everything else runs on any x86-64 CPU. NEON is in every ARMv8-A core.
    Nothing is compiled with contracted multiply-adds, which would change the rounding.

    Which form is fastest depends on the count, since the forms' fixed costs per pass (stepping
    and transposing whole groups of phases) differ: UnisonKernelChoice holds the choice for each
    count.
*/

#include <array>
#include <cstddef>
#include <cstdint>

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

#if defined (__aarch64__)
void renderUnisonNeon (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;
#else
void renderUnisonSse2 (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

/** Only for a CPU where CpuFeatures::avx2 is true. */
void renderUnisonAvx2 (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

/** Only for a CPU where CpuFeatures::avx512 is true. */
void renderUnisonAvx512 (const UnisonBankArrays&, float shape, float toneMix, float* leftSums, float* rightSums, int numSamples) noexcept;

//==============================================================================
/** What CPUID and XGETBV report, as far as the kernels' choice reads it. */
struct CpuIdentification
{
    std::uint32_t leaf1Ecx = 0;   // CPUID leaf 1: OSXSAVE (bit 27), AVX (bit 28)
    std::uint32_t leaf7Ebx = 0;   // CPUID leaf 7, subleaf 0: AVX2 (bit 5), AVX-512 F (bit 16)
    std::uint64_t xcr0 = 0;       // the register states the system saves; 0 without OSXSAVE
};

/** Reads this CPU's identification. */
CpuIdentification identifyCpu() noexcept;

/** The wide kernels that a CPU can run. */
struct CpuFeatures
{
    bool avx2 = false;     // AVX and AVX2, with the SSE and 256-bit states saved (XCR0 bits 1, 2)
    bool avx512 = false;   // all of that and AVX-512 F, with the mask and 512-bit states saved too
                           // (XCR0 bits 5, 6, 7)

    static CpuFeatures from (const CpuIdentification&) noexcept;

    /** This CPU's, read once. */
    static const CpuFeatures& ofThisCpu() noexcept;
};
#endif

//==============================================================================
/** The kernel to run for each unison count: the fastest on the kind of machine measured, among
    those the CPU can run. A table lookup, free to call on the audio thread.
*/
class UnisonKernelChoice
{
public:
    static constexpr int maxCount = 64;

#if defined (__aarch64__)
    UnisonKernelChoice() noexcept;
#else
    explicit UnisonKernelChoice (const CpuFeatures&) noexcept;
#endif

    /** The choice for this CPU, made once. */
    static const UnisonKernelChoice& forThisCpu() noexcept;

    /** count is 0 to maxCount. */
    UnisonKernel forCount (int count) const noexcept    { return kernels[(std::size_t) count]; }

private:
    std::array<UnisonKernel, maxCount + 1> kernels {};
};
