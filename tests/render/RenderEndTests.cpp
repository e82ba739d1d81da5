#include "RenderEnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    struct EndCase
    {
        const char* name;
        std::int64_t lastNoteOff, tail, silenceLength;
        std::function<float (std::int64_t position)> left, right;
        std::int64_t expectedLength;
    };

    const auto loud = [] (std::int64_t) { return 0.5f; };
    const auto quiet = [] (std::int64_t) { return 0.0f; };

    /** Feeds the signal in blocks of an awkward size, as a render loop does, until it completes. */
    std::int64_t runToTheEnd (const EndCase& c)
    {
        constexpr int blockSize = 97;
        RenderEnd end (c.lastNoteOff, c.tail, c.silenceLength);
        std::vector<float> left (blockSize), right (blockSize);
        std::int64_t kept = 0;

        for (std::int64_t start = 0; ! end.isComplete(); start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = c.left (start + i);
                right[(size_t) i] = c.right (start + i);
            }

            const auto taken = end.take (left.data(), right.data(), blockSize);
            EXPECT_TRUE (taken == blockSize || end.isComplete());
            kept += taken;

            if (start > 1000000)
                break;
        }

        EXPECT_EQ (kept, end.getLength());
        return end.getLength();
    }
}

TEST (RenderEnd, EndsAtTheTailOrOnceSilentAfterTheLastNoteOff)
{
    const EndCase cases[] =
    {
        { "sound to the end: last note-off plus tail", 1000, 500, 300, loud, loud, 1500 },
        { "no tail: ends at the last note-off", 1000, 0, 300, loud, loud, 1000 },
        { "nothing at all to play", 0, 0, 300, loud, loud, 0 },
        { "silent from the start: the silence counts from the last note-off", 1000, 5000, 300, quiet, quiet, 1300 },
        { "sound dies away after the last note-off", 1000, 5000, 300,
          [] (std::int64_t n) { return n < 1200 ? 0.5f : 0.0f; }, quiet, 1500 },
        { "a click restarts the silence", 1000, 5000, 300,
          [] (std::int64_t n) { return n == 1200 ? 0.01f : 0.0f; }, quiet, 1501 },
        { "one channel sounding is not silence", 1000, 5000, 300,
          quiet, [] (std::int64_t n) { return n % 2 == 0 ? -0.25f : 0.25f; }, 6000 },
        { "just below -120 dBFS is silence", 1000, 5000, 300,
          [] (std::int64_t) { return 0.99e-6f; }, [] (std::int64_t) { return -0.99e-6f; }, 1300 },
        { "just above -120 dBFS is sound", 1000, 5000, 300,
          [] (std::int64_t) { return 1.01e-6f; }, quiet, 6000 },
        { "silence shorter than needed before the tail ends", 1000, 200, 300, quiet, quiet, 1200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (runToTheEnd (c), c.expectedLength);
    }
}

TEST (RenderEnd, TakesNothingOnceComplete)
{
    RenderEnd end (10, 0, 100);
    const std::vector<float> block (64, 0.5f);

    EXPECT_EQ (end.getPlannedLength(), 10);
    EXPECT_EQ (end.take (block.data(), block.data(), 64), 10);
    EXPECT_TRUE (end.isComplete());
    EXPECT_EQ (end.take (block.data(), block.data(), 64), 0);
    EXPECT_EQ (end.getLength(), 10);
}
