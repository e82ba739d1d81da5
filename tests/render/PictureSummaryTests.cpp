// The picture's summary of a render far longer than it holds at full resolution.

#include "PictureSummary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Ten minutes at 8 kHz: a 1 kHz sine (at the centre of a bin) at 0.5 on the left and 0.25 on the
// right for the first half, then silence. The summary has merged its buckets and dropped frames
// many times over by the end, and must still show each half where it was.
TEST (PictureSummary, MergesAsItGrowsAndKeepsEachPartInItsPlace)
{
    constexpr double sampleRate = 8000.0;
    constexpr juce::int64 length = 10 * 60 * 8000, half = length / 2;
    constexpr int numRows = 378, blockSize = 512;

    PictureSummary summary (sampleRate, numRows);
    std::vector<float> left (blockSize), right (blockSize);

    for (juce::int64 start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = start + i;
            const auto sine = n < half ? (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (n % 8) / sampleRate) : 0.0f;
            left[(size_t) i] = 0.5f * sine;
            right[(size_t) i] = 0.25f * sine;
        }

        summary.add (left.data(), right.data(), blockSize);
    }

    summary.finish();
    ASSERT_EQ (summary.getLength(), length);
    EXPECT_FLOAT_EQ (summary.getPeak(), 0.5f);

    // Its resolution is what its fixed size allows.
    EXPECT_GT (summary.getBucketSize(), 1);
    EXPECT_LE (length / summary.getBucketSize(), (juce::int64) PictureSummary::bucketCapacity);
    EXPECT_GT (summary.getFrameStep(), 128);
    EXPECT_LE (length / summary.getFrameStep(), (juce::int64) PictureSummary::frameCapacity);

    for (const auto& [channel, amplitude] : { std::pair { 0, 0.5f }, std::pair { 1, 0.25f } })
    {
        const auto sounding = summary.getRange (channel, half / 4, half / 4 + 1000);
        EXPECT_NEAR (sounding.getStart(), -amplitude, 1.0e-3) << "channel " << channel;
        EXPECT_NEAR (sounding.getEnd(), amplitude, 1.0e-3) << "channel " << channel;
        EXPECT_TRUE (summary.getRange (channel, half + half / 2, half + half / 2 + 1000).isEmpty()) << "channel " << channel;
    }

    // The mix, 0.375 of full scale, in the row of 1 kHz: rows run from the top frequency,
    // 4 kHz here, down to 20 Hz in even steps of log frequency.
    const auto* sounding = summary.getSpectrum (half / 2);
    const auto loudest = (int) (std::max_element (sounding, sounding + numRows) - sounding);
    EXPECT_NEAR (loudest, numRows * std::log (4000.0 / 1000.0) / std::log (4000.0 / 20.0), 1.0);
    EXPECT_NEAR (sounding[loudest], juce::Decibels::gainToDecibels (0.375f), 0.1f);

    const auto* silent = summary.getSpectrum (half + half / 2);
    EXPECT_EQ (*std::max_element (silent, silent + numRows), PictureSummary::floorDecibels);
}
