/*
 * Checks where a render ends after its last note-off, by feeding made-up stereo signals to a
 * RenderEnd block by block and comparing the length it settles on. A case describes its signal as
 * two functions of the sample position; runToTheEnd turns them into blocks, calls take until
 * isComplete, then reads getLength. The cases weigh the reported tail, the longest tail allowed
 * and the length of silence against each other. A separate test passes one block that runs beyond
 * the latest possible end and one after it.
 */
#include "RenderEnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    // Lengths and positions are in samples. The tails count from the last note-off, while
    // expectedLength counts from the start of the render.
    struct EndCase
    {
        const char* name;
        std::int64_t lastNoteOff, tail, longestTail, silenceLength;
        std::function<float (std::int64_t position)> left, right;
        std::int64_t expectedLength;
    };

    const auto loud = [] (std::int64_t) { return 0.5f; };
    const auto quiet = [] (std::int64_t) { return 0.0f; };

    std::function<float (std::int64_t)> loudUntil (std::int64_t end)
    {
        return [end] (std::int64_t n) { return n < end ? 0.5f : 0.0f; };
    }

    /** Feeds the signal in blocks of an awkward size, as a render loop does, until it completes. */
    std::int64_t runToTheEnd (const EndCase& c)
    {
        // 97 divides none of the round positions in the cases, so ends fall inside blocks: 1500
        // lies in the block from 1455 to 1552.
        constexpr int blockSize = 97;
        RenderEnd end (c.lastNoteOff, c.tail, c.longestTail, c.silenceLength);
        std::vector<float> left (blockSize), right (blockSize);
        std::int64_t rendered = 0;

        // The bound of 1000000 samples turns an end that never comes into a failed test instead of
        // an endless loop.
        for (; ! end.isComplete() && rendered < 1000000; rendered += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = c.left (rendered + i);
                right[(size_t) i] = c.right (rendered + i);
            }

            end.take (left.data(), right.data(), blockSize);
        }

        EXPECT_TRUE (end.isComplete());
        EXPECT_LE (end.getLength(), rendered);
        return end.getLength();
    }
}

TEST (RenderEnd, KeepsTheWholeTailAndEndsInSilence)
{
    // Worked example for the click at 1700: the silence begins again at 1701, and 300 samples of
    // it end the render at 2001.
    const EndCase cases[] =
    {
        { "exact silence from the end of the reported tail on: ends there", 1000, 500, 10000, 300, loudUntil (1500), quiet, 1500 },
        { "sound past the reported tail: goes on until silent for the silence length, and keeps it",
          1000, 500, 10000, 300, loudUntil (2000), quiet, 2300 },
        { "below -120 dBFS but not exact silence after the reported tail: keeps the silence length",
          1000, 500, 10000, 300, [] (std::int64_t n) { return n < 1500 ? 0.5f : 0.5e-6f; }, quiet, 1800 },
        { "exact silence after the reported tail, then a click: keeps all and the silence after the click",
          1000, 500, 10000, 300, [] (std::int64_t n) { return n < 1500 ? 0.5f : (n == 1700 ? 0.01f : 0.0f); }, quiet, 2001 },
        { "sound that never stops: ends at the longest tail", 1000, 500, 10000, 300, loud, loud, 11000 },
        { "a reported tail beyond the longest: ends at the longest", 1000, 20000, 10000, 300, loud, loud, 11000 },
        { "the longest tail ends the exact silence after the reported tail: ends at the reported tail",
          1000, 500, 600, 300, loudUntil (1500), quiet, 1500 },
        { "no tail: ends at the last note-off", 1000, 0, 10000, 300, loudUntil (1000), quiet, 1000 },
        { "nothing at all to play", 0, 0, 10000, 300, quiet, quiet, 0 },
        { "sound dies away before the reported tail ends: ends once silent for the silence length",
          1000, 5000, 10000, 300, loudUntil (1200), quiet, 1500 },
        { "silent from the start: the silence counts from the last note-off", 1000, 5000, 10000, 300, quiet, quiet, 1300 },
        { "a click restarts the silence", 1000, 5000, 10000, 300,
          [] (std::int64_t n) { return n == 1200 ? 0.01f : 0.0f; }, quiet, 1501 },
        { "one channel sounding is not silence", 1000, 5000, 10000, 300,
          quiet, [] (std::int64_t n) { return n % 2 == 0 ? -0.25f : 0.25f; }, 11000 },
        { "just below -120 dBFS is silence", 1000, 5000, 10000, 300,
          [] (std::int64_t) { return 0.99e-6f; }, [] (std::int64_t) { return -0.99e-6f; }, 1300 },
        { "just above -120 dBFS is sound", 1000, 5000, 10000, 300, [] (std::int64_t) { return 1.01e-6f; }, quiet, 11000 },
        { "silence shorter than needed before the reported tail ends, exact silence after it", 1000, 200, 10000, 300, quiet, quiet, 1200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (runToTheEnd (c), c.expectedLength);
    }
}

TEST (RenderEnd, IgnoresWhatFollowsTheEnd)
{
    // The reported end is 10 + 5 = 15 and the latest is 10 + 20 = 30.
    RenderEnd end (10, 5, 20, 100);
    const std::vector<float> sound (64, 0.5f), silence (64, 0.0f);

    EXPECT_EQ (end.getReportedEnd(), 15);
    EXPECT_EQ (end.getLatestEnd(), 30);

    // The sound never stops within this block, so the end is the latest one, 30, and not the
    // block's 64 samples.
    end.take (sound.data(), sound.data(), 64);
    EXPECT_TRUE (end.isComplete());
    EXPECT_EQ (end.getLength(), 30);

    end.take (silence.data(), silence.data(), 64);
    EXPECT_EQ (end.getLength(), 30);
}
