/*  libFuzzer target: arbitrary bytes as the MIDI file given to quarn-render, read and scheduled
    on the sample clock as the tool does it, at its lowest, usual and highest sample rates, under
    its default length limit. Each input is either refused as a bad MIDI file (a RenderError with
    the MIDI file's exit code), or its schedule
    - is in playing order, with every position from 0 to the limit's length in samples;
    - ends its last note-off within that length, and releases every note it starts.
    Any other outcome aborts, which libFuzzer reports as a crash with the input that caused it.
*/

#include "MidiSchedule.h"
#include "RenderError.h"
#include "SlowestInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
    constexpr double maxSeconds = 4 * 3600.0;

    void check (bool condition, const char* failure)
    {
        if (! condition)
        {
            std::fprintf (stderr, "MIDI fuzzer: %s\n", failure);
            std::abort();
        }
    }

    void checkSchedule (const MidiSchedule& schedule, double sampleRate)
    {
        const auto limit = std::llround (maxSeconds * sampleRate);
        check (schedule.lastNoteOff >= 0 && schedule.lastNoteOff <= limit, "the last note-off lies outside the limit");

        std::map<std::pair<int, int>, int> held;
        juce::int64 previous = 0;

        for (const auto& scheduled : schedule.messages)
        {
            check (scheduled.position >= previous, "the schedule is out of order");
            check (scheduled.position <= limit, "a message lies beyond the limit");
            previous = scheduled.position;

            if (scheduled.message.isNoteOnOrOff())
            {
                check (scheduled.position <= schedule.lastNoteOff, "a note event comes after the last note-off");
                auto& count = held[{ scheduled.message.getChannel(), scheduled.message.getNoteNumber() }];
                count = scheduled.message.isNoteOn() ? count + 1 : std::max (0, count - 1);
            }
        }

        for (const auto& note : held)
            check (note.second == 0, "a note is never released");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const SlowestInput::Timer timer;
    for (const auto sampleRate : { 8000.0, 48000.0, 384000.0 })
    {
        juce::MemoryInputStream stream (data, size, false);

        try
        {
            checkSchedule (readMidiSchedule (stream, "input", sampleRate, maxSeconds), sampleRate);
        }
        catch (const RenderError& error)
        {
            check (error.exitCode == ExitCode::midiFile, "a refusal with another exit code than a bad MIDI file's");
        }
    }

    return 0;
}
