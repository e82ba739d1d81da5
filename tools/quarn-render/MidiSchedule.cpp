#include "MidiSchedule.h"

#include "RenderError.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    [[noreturn]] void fail (const juce::File& file, const juce::String& problem)
    {
        throw RenderError (ExitCode::midiFile, "MIDI file " + file.getFullPathName() + " " + problem);
    }

    juce::MidiFile readMidiFile (const juce::File& file)
    {
        if (! file.exists())
            fail (file, "does not exist");

        if (file.isDirectory())
            fail (file, "is a folder, not a file");

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            fail (file, "cannot be read: " + stream.getStatus().getErrorMessage());

        juce::MidiFile midiFile;

        if (! midiFile.readFrom (stream))
            fail (file, "is not a Standard MIDI File, or is damaged");

        midiFile.convertTimestampTicksToSeconds();
        return midiFile;
    }

    bool isPlayed (const juce::MidiMessage& message)
    {
        return message.isNoteOnOrOff() || message.isController();
    }
}

MidiSchedule readMidiSchedule (const juce::File& file, double sampleRate)
{
    const auto midiFile = readMidiFile (file);

    MidiSchedule schedule;

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* event : *midiFile.getTrack (track))
            if (isPlayed (event->message))
                schedule.messages.push_back ({ std::llround (event->message.getTimeStamp() * sampleRate), event->message });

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
    const auto end = std::llround (midiFile.getLastTimestamp() * sampleRate);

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
