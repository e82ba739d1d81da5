/*
 * Formats a render's length, speed and levels as one line of text, measuring channels 0 and 1 over
 * the whole buffer.
 */
#include "Summary.h"

#include <cmath>

namespace
{
    juce::String toDecibels (float gain)
    {
        // A gain of 0.5 gives "-6.0 dBFS"; silence is handled apart because the logarithm of zero
        // is not finite.
        return gain > 0.0f ? juce::String (20.0 * std::log10 ((double) gain), 1) + " dBFS" : "-inf dBFS";
    }

    juce::String describeChannel (const juce::AudioBuffer<float>& audio, int channel, const char* name)
    {
        const auto numSamples = audio.getNumSamples();
        const auto peak = numSamples > 0 ? audio.getMagnitude (channel, 0, numSamples) : 0.0f;
        const auto rms = numSamples > 0 ? audio.getRMSLevel (channel, 0, numSamples) : 0.0f;

        return juce::String (name) + " peak " + toDecibels (peak) + ", RMS " + toDecibels (rms);
    }
}

// The buffer must hold at least two channels, though it may have no samples.
juce::String summarise (const juce::AudioBuffer<float>& audio, double sampleRate, double wallSeconds)
{
    const auto duration = audio.getNumSamples() / sampleRate;
    // The floor keeps a zero wall time from dividing by zero.
    const auto speed = duration / juce::jmax (wallSeconds, 1.0e-6);

    return juce::String (duration, 2) + " s in " + juce::String (wallSeconds, 2) + " s (" + juce::String (speed, 1) + "x real time); "
         + describeChannel (audio, 0, "left") + "; " + describeChannel (audio, 1, "right");
}
