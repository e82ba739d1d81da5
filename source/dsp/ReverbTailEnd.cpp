#include "ReverbTailEnd.h"

#include <cmath>

namespace
{
    // The framework's reverb (juce_Reverb.h) tunes its buffers in samples at 44.1 kHz and scales
    // them with the rate: the longest comb is 1617 + 23 samples, the four all-passes in series
    // (556, 441, 341 and 225, + 23 on the right) add 1655. It glides its gains over 10 ms.
    constexpr int longestCombAt44100 = 1617 + 23;
    constexpr double longestPathAt44100 = longestCombAt44100 + 556 + 441 + 341 + 225 + 4 * 23;
    constexpr double reverbSmoothingSeconds = 0.01;

    // How the framework's reverb feeds and scales its filters: both channels' sum times 0.015
    // into eight combs in parallel, then four all-passes in series, then three times the wet level.
    constexpr float inputGain = 0.015f;
    constexpr int numCombs = 8, numAllPasses = 4;
    constexpr float allPassLargestGain = 3.0f;   // its response's magnitudes sum to 1 + 2
    constexpr float wetScale = 3.0f;
}

int ReverbTailEnd::getQuietSamplesNeeded (double sampleRate) noexcept
{
    return (int) std::ceil (sampleRate * longestPathAt44100 / 44100.0);
}

float ReverbTailEnd::getEndLevel (float masterGain) noexcept
{
    return juce::jlimit (lowestEndLevel, endLevel, endLevel / masterGain);
}

double ReverbTailEnd::getFadeSeconds (float masterGain, double quietSeconds) noexcept
{
    const auto levelAtTheOutput = getEndLevel (masterGain) * masterGain;

    if (levelAtTheOutput <= endLevel)
        return fadeSeconds;

    return (quietSeconds + fadeSeconds) * (double) (levelAtTheOutput / endLevel);
}

double ReverbTailEnd::getDecaySeconds (double sampleRate, float loudestInput, float roomSizeFed, float roomSize,
                                       float largestWetLevel, float level) noexcept
{
    const auto feedbackFor = [] (float size) { return (double) size * 0.28 + 0.7; };
    const auto loudestInComb = 2.0 * (double) (loudestInput * inputGain) / (1.0 - feedbackFor (roomSizeFed));
    const auto loudestWet = loudestInComb * numCombs * std::pow ((double) allPassLargestGain, numAllPasses)
                          * (double) (wetScale * largestWetLevel);

    const auto passes = std::ceil (std::log (loudestWet / (double) level) / -std::log (feedbackFor (roomSize)));
    const auto longestComb = (int) sampleRate * longestCombAt44100 / 44100;

    return juce::jmax (0.0, passes) * longestComb / sampleRate;
}

double ReverbTailEnd::getLongestTailSeconds (double sampleRate, float loudestInput, float roomSize,
                                             float largestWetLevel, float masterGain) noexcept
{
    const auto quietSeconds = getQuietSamplesNeeded (sampleRate) / sampleRate;

    return getDecaySeconds (sampleRate, loudestInput, roomSize, roomSize, largestWetLevel, getEndLevel (masterGain))
             + quietSeconds + getFadeSeconds (masterGain, quietSeconds);
}

double ReverbTailEnd::getUnheardTailSeconds (double sampleRate, float loudestInput, float roomSize, float largestWetLevel) noexcept
{
    // The combs may hold what the largest room the framework takes (room size 1) builds up.
    return getDecaySeconds (sampleRate, loudestInput, 1.0f, roomSize, largestWetLevel, lowestEndLevel)
             + getQuietSamplesNeeded (sampleRate) / sampleRate;
}

void ReverbTailEnd::prepare (double newSampleRate, double unheardTailSeconds) noexcept
{
    sampleRate = newSampleRate;
    quietSamplesNeeded = getQuietSamplesNeeded (sampleRate);
    unheardSamplesNeeded = juce::jmax (1, (int) std::ceil (sampleRate * unheardTailSeconds));
    smoothingSamples = (int) std::ceil (sampleRate * reverbSmoothingSeconds);
    restart();
}

void ReverbTailEnd::restart() noexcept
{
    // Setting the reverb's rate again put its gains at their targets at once.
    currentWetShare = lowestWetShare = wetShare;
    glideSamplesLeft = 0;

    quietSamples = unheardSamples = 0;
    fadePosition = -1;
    ended = false;
}

int ReverbTailEnd::getFadeSamples (float masterGain) const noexcept
{
    return juce::jmax (1, (int) std::ceil (sampleRate * getFadeSeconds (masterGain, quietSamplesNeeded / sampleRate)));
}

void ReverbTailEnd::wetShareChanged (float newShare) noexcept
{
    // The reverb's gain starts a new glide from where it stands.
    lowestWetShare = juce::jmin (currentWetShare, newShare);
    wetShare = newShare;
    glideSamplesLeft = smoothingSamples;
}

bool ReverbTailEnd::process (juce::AudioBuffer<float>& buffer, int silentFrom, float masterGain) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto limit = getEndLevel (masterGain) * lowestWetShare;

    // The reverb's wet gains stand at 0 for the whole block: nothing of the tail is heard.
    const auto unheard = wetShare == 0.0f && glideSamplesLeft == 0;

    // Where the glide stands by the end of this block, for the blocks that follow.
    if (glideSamplesLeft > numSamples)
    {
        currentWetShare += (wetShare - currentWetShare) * (float) numSamples / (float) glideSamplesLeft;
        glideSamplesLeft -= numSamples;
    }
    else
    {
        currentWetShare = lowestWetShare = wetShare;
        glideSamplesLeft = 0;
    }

    if (silentFrom > 0)
    {
        quietSamples = unheardSamples = 0;
        fadePosition = -1;
        ended = false;
    }

    if (ended)
        return false;

    // Where the tail is not heard, its level cannot be judged: it ends once it has been left
    // alone long enough for any tail to have died away. The block after silentFrom is exact
    // silence then, so nothing needs to fade.
    if (! unheard)
    {
        unheardSamples = 0;
    }
    else
    {
        unheardSamples = juce::jmin (unheardSamplesNeeded, unheardSamples + (numSamples - silentFrom));

        if (unheardSamples == unheardSamplesNeeded)
        {
            ended = true;
            return true;
        }
    }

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

            // The fade keeps the length it starts with, whatever the master does meanwhile.
            fadePosition = 0;
            fadeSamples = getFadeSamples (masterGain);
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
