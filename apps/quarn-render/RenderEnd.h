#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Decides where a render ends, so that it holds the whole of the sound's tail.

    The plug-in reports how long its tail lasts after the last note-off. If the output is exact
    silence from the end of that tail on, the render ends there. Otherwise it goes on until the
    output has stayed below the silence level on both channels for the silence length, counted
    from the last note-off on, and keeps that silence; a sound that dies away sooner ends the
    render sooner by the same rule. Either way the render ends no later than the longest tail
    after the last note-off.

    The caller feeds each block of output to take() until the render is complete and then keeps
    the first getLength() samples. Whether the output is exact silence after the reported tail
    shows only in the samples that follow it, so the caller may have rendered more than it keeps.
*/
class RenderEnd
{
public:
    /** -120 dBFS. */
    static constexpr float silenceLevel = 1.0e-6f;

    RenderEnd (std::int64_t lastNoteOffPosition, std::int64_t reportedTail, std::int64_t longestTail, std::int64_t silenceLengthToStop)
        : lastNoteOff (lastNoteOffPosition),
          latestEnd (lastNoteOffPosition + longestTail),
          reportedEnd (std::min (lastNoteOffPosition + reportedTail, latestEnd)),
          silenceLength (silenceLengthToStop)
    {
    }

    /** Where the reported tail ends: the render's length if the output is silent from there on. */
    std::int64_t getReportedEnd() const noexcept      { return reportedEnd; }

    /** The longest the render can be. */
    std::int64_t getLatestEnd() const noexcept        { return latestEnd; }

    /** The samples that belong to the render so far. */
    std::int64_t getLength() const noexcept           { return length; }

    bool isComplete() const noexcept                  { return complete; }

    /** Looks at the next samples of output; those after the render is complete are ignored. */
    void take (const float* left, const float* right, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples && ! complete; ++i)
        {
            const auto silent = std::abs (left[i]) < silenceLevel && std::abs (right[i]) < silenceLevel;
            silentRun = silent && position >= lastNoteOff ? silentRun + 1 : 0;

            if (position >= reportedEnd && (left[i] != 0.0f || right[i] != 0.0f))
                exactSilenceAfterReportedEnd = false;

            ++position;

            // Exact silence after the reported tail is held back: it belongs to the render only if
            // sound follows it.
            if (position <= reportedEnd || ! exactSilenceAfterReportedEnd)
                length = position;

            complete = silentRun >= silenceLength || position >= latestEnd;
        }
    }

private:
    const std::int64_t lastNoteOff, latestEnd, reportedEnd, silenceLength;
    std::int64_t position = 0, length = 0, silentRun = 0;
    bool exactSilenceAfterReportedEnd = true, complete = false;
};
