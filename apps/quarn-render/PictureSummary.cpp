#include "PictureSummary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
    constexpr int numChannels = 2;

    /** Rows are spaced evenly in log frequency, from the top frequency at row 0 down to the lowest. */
    double frequencyAtRow (double row, int numRows, double topFrequency)
    {
        return topFrequency * std::pow (PictureSummary::lowestFrequency / topFrequency, row / numRows);
    }
}

PictureSummary::PictureSummary (double rate, int numSpectrogramRows)
    : sampleRate (rate),
      topFrequency (juce::jmin (highestFrequency, rate * 0.5)),
      numRows (numSpectrogramRows),
      window ((size_t) fftSize),
      history ((size_t) fftSize),
      fftData ((size_t) fftSize * 2),
      lowBins ((size_t) numSpectrogramRows),
      highBins ((size_t) numSpectrogramRows)
{
    for (auto& channel : buckets)
        channel.reserve (bucketCapacity);

    frames.resize (frameCapacity * (size_t) numRows);

    // Blackman-Harris keeps the window's leakage below the 120 dB the picture shows.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::blackmanHarris, false);

    // A sine of amplitude 1 peaks at half the window's sum.
    fullScale = 0.5f * std::accumulate (window.begin(), window.end(), 0.0f);

    // Each row covers a band of bins; a band narrower than a bin reads the nearest bin.
    const auto binWidth = sampleRate / fftSize;

    for (int row = 0; row < numRows; ++row)
    {
        const auto high = juce::jmin (fftSize / 2, (int) std::ceil (frequencyAtRow (row, numRows, topFrequency) / binWidth));
        highBins[(size_t) row] = high;
        lowBins[(size_t) row] = juce::jmin (high, (int) std::floor (frequencyAtRow (row + 1, numRows, topFrequency) / binWidth));
    }
}

void PictureSummary::add (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
        addToBuckets (left[i], right[i]);
        addToFrames (0.5f * (left[i] + right[i]));
    }
}

void PictureSummary::addToBuckets (float left, float right)
{
    const float samples[] { left, right };

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& range = partialBucket[(size_t) channel];
        range = inPartialBucket == 0 ? juce::Range<float> (samples[channel], samples[channel])
                                     : range.getUnionWith (samples[channel]);
    }

    if (++inPartialBucket < bucketSize)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
        buckets[(size_t) channel].push_back (partialBucket[(size_t) channel]);

    inPartialBucket = 0;

    if (buckets[0].size() < bucketCapacity)
        return;

    for (auto& channel : buckets)
    {
        for (size_t i = 0; i < bucketCapacity / 2; ++i)
            channel[i] = channel[2 * i].getUnionWith (channel[2 * i + 1]);

        channel.resize (bucketCapacity / 2);
    }

    bucketSize *= 2;
}

void PictureSummary::addToFrames (float mix)
{
    history[(size_t) (length & (fftSize - 1))] = mix;
    ++length;

    // A frame is taken once the last sample of its window has come.
    if (length == nextFrameCentre + fftSize / 2)
        takeFrame (nextFrameCentre, length);
}

void PictureSummary::finish()
{
    if (inPartialBucket > 0)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            buckets[(size_t) channel].push_back (partialBucket[(size_t) channel]);

        inPartialBucket = 0;
    }

    // Every position of the render has a frame at most half a step away.
    while (nextFrameCentre < length + frameStep)
        takeFrame (nextFrameCentre, length);
}

void PictureSummary::takeFrame (juce::int64 centre, juce::int64 available)
{
    if (numFrames == frameCapacity)
    {
        for (size_t i = 0; i < frameCapacity / 2; ++i)
            std::copy_n (frames.begin() + (std::ptrdiff_t) (2 * i * (size_t) numRows), numRows,
                         frames.begin() + (std::ptrdiff_t) (i * (size_t) numRows));

        numFrames = frameCapacity / 2;
        frameStep *= 2;
    }

    // The window's samples before the render's start and after its end are silence.
    std::fill (fftData.begin(), fftData.end(), 0.0f);

    for (int i = 0; i < fftSize; ++i)
    {
        const auto n = centre - fftSize / 2 + i;

        if (n >= 0 && n < available)
            fftData[(size_t) i] = history[(size_t) (n & (fftSize - 1))] * window[(size_t) i];
    }

    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    auto* levels = frames.data() + numFrames * (size_t) numRows;

    for (size_t row = 0; row < (size_t) numRows; ++row)
    {
        const auto bandPeak = *std::max_element (fftData.begin() + lowBins[row], fftData.begin() + highBins[row] + 1);
        levels[row] = juce::Decibels::gainToDecibels (bandPeak / fullScale, floorDecibels);
    }

    ++numFrames;
    nextFrameCentre = centre + frameStep;
}

juce::Range<float> PictureSummary::getRange (int channel, juce::int64 first, juce::int64 last) const
{
    const auto& channelBuckets = buckets[(size_t) channel];

    if (channelBuckets.empty())
        return {};

    const auto lastBucket = (juce::int64) channelBuckets.size() - 1;
    const auto from = juce::jmin (first / bucketSize, lastBucket);
    const auto to = juce::jlimit (from, lastBucket, (last - 1) / bucketSize);
    auto range = channelBuckets[(size_t) from];

    for (auto i = from + 1; i <= to; ++i)
        range = range.getUnionWith (channelBuckets[(size_t) i]);

    return range;
}

const float* PictureSummary::getSpectrum (juce::int64 centre) const
{
    const auto frame = juce::jlimit ((juce::int64) 0, (juce::int64) numFrames - 1, (centre + frameStep / 2) / frameStep);
    return frames.data() + (size_t) frame * (size_t) numRows;
}
