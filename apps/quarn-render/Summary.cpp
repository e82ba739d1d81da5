#include "Summary.h"

#include <cmath>

namespace
{
    juce::String toDecibels (float gain)
    {
        return gain > 0.0f ? juce::String (20.0 * std::log10 ((double) gain), 1) + " dBFS" : "-inf dBFS";
    }

    juce::String describeChannel (const RenderLevels& levels, int channel, const char* name)
    {
        return juce::String (name) + " peak " + toDecibels (levels.getPeak (channel)) + ", RMS " + toDecibels (levels.getRms (channel));
    }
}

void RenderLevels::add (const float* left, const float* right, int numSamples) noexcept
{
    const float* const channels[] { left, right };

    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = channels[channel][i];
            peaks[channel] = juce::jmax (peaks[channel], std::abs (sample));
            sumsOfSquares[channel] += sample * sample;
        }
    }

    length += numSamples;
}

float RenderLevels::getRms (int channel) const noexcept
{
    return length > 0 ? (float) std::sqrt (sumsOfSquares[(size_t) channel] / (double) length) : 0.0f;
}

juce::String summarise (const RenderLevels& levels, double sampleRate, double wallSeconds)
{
    const auto duration = (double) levels.getLength() / sampleRate;
    const auto speed = duration / juce::jmax (wallSeconds, 1.0e-6);

    return juce::String (duration, 2) + " s in " + juce::String (wallSeconds, 2) + " s (" + juce::String (speed, 1) + "x real time); "
         + describeChannel (levels, 0, "left") + "; " + describeChannel (levels, 1, "right");
}
