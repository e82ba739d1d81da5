#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The peak and RMS level of each channel of a render, gathered block by block. */
class RenderLevels
{
public:
    void add (const float* left, const float* right, int numSamples) noexcept;

    juce::int64 getLength() const noexcept                  { return length; }
    float getPeak (int channel) const noexcept              { return peaks[(size_t) channel]; }
    float getRms (int channel) const noexcept;

private:
    juce::int64 length = 0;
    std::array<float, 2> peaks {};
    std::array<double, 2> sumsOfSquares {};
};

/** The figures of the summary line: how long the sound is, how long it took to render, and the
    peak and RMS level of each channel in dBFS.
*/
juce::String summarise (const RenderLevels& levels, double sampleRate, double wallSeconds);
