#pragma once

#include <cmath>
#include <cstdint>

/** Decides where a render ends. It runs to the last note-off plus the tail the plug-in reports,
    but stops early once the output has stayed below the silence level on both channels for the
    silence length, counted from the last note-off on: a reverb that has died away leaves nothing
    more to hear.

    The caller feeds each block of output to take() and keeps the samples it accepts.
*/
class RenderEnd
{
public:
    /** -120 dBFS. */
    static constexpr float silenceLevel = 1.0e-6f;

    RenderEnd (std::int64_t lastNoteOffPosition, std::int64_t tailLength, std::int64_t silenceLengthToStop)
        : lastNoteOff (lastNoteOffPosition),
          plannedLength (lastNoteOffPosition + tailLength),
          silenceLength (silenceLengthToStop)
    {
    }

    /** The length without an early stop. */
    std::int64_t getPlannedLength() const noexcept    { return plannedLength; }

    /** Samples accepted so far. */
    std::int64_t getLength() const noexcept           { return length; }

    bool isComplete() const noexcept                  { return complete; }

    /** Looks at the next samples of output and returns how many of them belong to the render;
        fewer than given once it is complete.
    */
    int take (const float* left, const float* right, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (complete || length >= plannedLength)
            {
                complete = true;
                return i;
            }

            const auto silent = std::abs (left[i]) < silenceLevel && std::abs (right[i]) < silenceLevel;
            silentRun = silent && length >= lastNoteOff ? silentRun + 1 : 0;

            if (silentRun >= silenceLength)
                complete = true;

            ++length;
        }

        if (length >= plannedLength)
            complete = true;

        return numSamples;
    }

private:
    const std::int64_t lastNoteOff, plannedLength, silenceLength;
    std::int64_t length = 0, silentRun = 0;
    bool complete = false;
};
