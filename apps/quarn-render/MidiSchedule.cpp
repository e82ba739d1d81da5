#include "MidiSchedule.h"

#include "InputFile.h"
#include "NumberText.h"
#include "RenderError.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    [[noreturn]] void fail (const juce::String& name, const juce::String& problem)
    {
        throw RenderError (ExitCode::midiFile, "MIDI file " + name + " " + problem);
    }

    juce::MidiFile readMidiFile (juce::InputStream& stream, const juce::String& name)
    {
        juce::MidiFile midiFile;

        if (! midiFile.readFrom (stream))
            fail (name, "is not a Standard MIDI File, or is damaged");

        midiFile.convertTimestampTicksToSeconds();
        return midiFile;
    }

    /** Notes and controller moves are played, unless a damaged file gives them a data byte
        outside 0 to 127 (the framework's reader lets that through).
    */
    bool isPlayed (const juce::MidiMessage& message)
    {
        if (! (message.isNoteOnOrOff() || message.isController()) || message.getRawDataSize() < 3)
            return false;

        const auto* data = message.getRawData();
        return data[1] < 0x80 && data[2] < 0x80;
    }

    /** Refuses a time that no sample clock can hold: the file's timing, not its events, may make
        one infinite or undefined (a tempo or frame rate of 0).
    */
    void checkIsPlayable (const juce::String& file, double seconds)
    {
        if (! (seconds >= 0.0 && std::isfinite (seconds)))
            fail (file, "has an event at a time that cannot be played (its tempo or frame rate is 0)");
    }

    void checkLength (const juce::String& file, double seconds, double maxSeconds)
    {
        if (seconds > maxSeconds)
            fail (file, "plays for " + describeDuration (seconds) + " to its last note-off, longer than the "
                        + juce::String (maxSeconds) + " s (" + describeDuration (maxSeconds) + ") that --max-seconds allows;"
                        " give a larger --max-seconds to render it");
    }
}

MidiSchedule readMidiSchedule (const juce::File& file, double sampleRate, double maxSeconds)
{
    const auto bytes = readInputFile (file, InputFileKinds::midiFile);
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    return readMidiSchedule (stream, file.getFullPathName(), sampleRate, maxSeconds);
}

MidiSchedule readMidiSchedule (juce::InputStream& stream, const juce::String& file, double sampleRate, double maxSeconds)
{
    const auto midiFile = readMidiFile (stream, file);

    MidiSchedule schedule;
    auto lastNoteSeconds = 0.0;

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        for (const auto* event : *midiFile.getTrack (track))
        {
            const auto& message = event->message;

            if (! isPlayed (message))
                continue;

            const auto seconds = message.getTimeStamp();
            checkIsPlayable (file, seconds);

            if (message.isNoteOnOrOff())
                lastNoteSeconds = std::max (lastNoteSeconds, seconds);

            // Positions stay far from overflowing. A controller moved later than the longest
            // allowed length could only reach into a tail.
            if (seconds <= maxSeconds)
                schedule.messages.push_back ({ std::llround (seconds * sampleRate), message });
        }
    }

    checkLength (file, lastNoteSeconds, maxSeconds);

    // Tracks are merged by time; at one instant note-offs go first, so a repeated note restarts.
    std::stable_sort (schedule.messages.begin(), schedule.messages.end(), [] (const auto& a, const auto& b)
    {
        if (a.position != b.position)
            return a.position < b.position;

        return a.message.isNoteOff() && ! b.message.isNoteOff();
    });

    std::map<std::pair<int, int>, int> held;
    auto hasNotes = false;

    for (const auto& scheduled : schedule.messages)
    {
        const auto& message = scheduled.message;

        if (! message.isNoteOnOrOff())
            continue;

        auto& count = held[{ message.getChannel(), message.getNoteNumber() }];

        if (message.isNoteOn())
        {
            ++count;
            hasNotes = true;
        }
        else
        {
            count = std::max (0, count - 1);
            schedule.lastNoteOff = std::max (schedule.lastNoteOff, scheduled.position);
        }
    }

    if (! hasNotes)
        fail (file, "contains no notes");

    // A note the file never releases ends with the file.
    const auto fileEnd = midiFile.getLastTimestamp();
    const auto anyHeld = std::any_of (held.begin(), held.end(), [] (const auto& note) { return note.second > 0; });

    if (anyHeld)
    {
        checkIsPlayable (file, fileEnd);
        checkLength (file, fileEnd, maxSeconds);
    }

    const auto end = anyHeld ? std::llround (fileEnd * sampleRate) : 0;

    for (const auto& [note, count] : held)
    {
        for (int i = 0; i < count; ++i)
        {
            schedule.messages.push_back ({ end, juce::MidiMessage::noteOff (note.first, note.second) });
            schedule.lastNoteOff = std::max (schedule.lastNoteOff, end);
        }
    }

    return schedule;
}
