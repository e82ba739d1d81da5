#include "ReverbTailEnd.h"

#include <cmath>

namespace
{
    // The framework's reverb (juce_Reverb.h) tunes its buffers in samples at 44.1 kHz and scales
    // them with the rate: the longest comb is 1617 + 23 samples, the four all-passes in series
    // (556, 441, 341 and 225, + 23 on the right) add 1655. It glides its gains over 10 ms.
    constexpr double longestPathAt44100 = 1617 + 23 + 556 + 441 + 341 + 225 + 4 * 23;
    constexpr double reverbSmoothingSeconds = 0.01;
}

void ReverbTailEnd::prepare (double sampleRate) noexcept
{
    quietSamplesNeeded = (int) std::ceil (sampleRate * longestPathAt44100 / 44100.0);
    fadeSamples = juce::jmax (1, (int) std::ceil (sampleRate * fadeSeconds));
    smoothingSamples = (int) std::ceil (sampleRate * reverbSmoothingSeconds);

    // A new rate puts the reverb's gains at their targets at once.
    lowestWetShare = wetShare;
    glideSamplesLeft = 0;

    quietSamples = 0;
    fadePosition = -1;
    ended = false;
}

void ReverbTailEnd::wetShareChanged (float newShare) noexcept
{
    lowestWetShare = juce::jmin (glideSamplesLeft > 0 ? lowestWetShare : wetShare, newShare);
    wetShare = newShare;
    glideSamplesLeft = smoothingSamples;
}

bool ReverbTailEnd::process (juce::AudioBuffer<float>& buffer, int silentFrom) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto limit = endLevel * lowestWetShare;

    // Where the glide stands by the end of this block, for the blocks that follow.
    glideSamplesLeft -= numSamples;

    if (glideSamplesLeft <= 0)
        lowestWetShare = wetShare;

    if (silentFrom > 0)
    {
        quietSamples = 0;
        fadePosition = -1;
        ended = false;
    }

    if (ended)
        return false;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = silentFrom; i < numSamples; ++i)
    {
        if (fadePosition < 0)
        {
            if (quietSamples < quietSamplesNeeded)
            {
                const auto quiet = std::abs (left[i]) < limit && std::abs (right[i]) < limit;
                quietSamples = quiet ? quietSamples + 1 : 0;
                continue;
            }

            fadePosition = 0;
        }

        ++fadePosition;
        const auto gain = (float) (fadeSamples - fadePosition) / (float) fadeSamples;
        left[i] *= gain;
        right[i] *= gain;

        if (fadePosition == fadeSamples)
        {
            juce::FloatVectorOperations::clear (left + i, numSamples - i);
            juce::FloatVectorOperations::clear (right + i, numSamples - i);
            ended = true;
            return true;
        }
    }

    return false;
}
