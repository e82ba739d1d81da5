#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A MIDI message placed on the sample clock of a render. */
struct ScheduledMessage
{
    juce::int64 position = 0;
    juce::MidiMessage message;
};

/** The notes and controller moves of a Standard MIDI File, all tracks merged, in playing order,
    timed in samples at one sample rate. Tempo changes are taken into account.
*/
struct MidiSchedule
{
    std::vector<ScheduledMessage> messages;
    juce::int64 lastNoteOff = 0;
};

/** Reads a Standard MIDI File; throws RenderError (midiFile) if it is missing, unreadable,
    not a MIDI file, holds no notes, has events at times that cannot be played, or plays for
    longer than maxSeconds to its last note-off. Controller moves after maxSeconds are left out.
*/
MidiSchedule readMidiSchedule (const juce::File& file, double sampleRate, double maxSeconds);

/** The same for a file already opened; its name is for the messages. */
MidiSchedule readMidiSchedule (juce::InputStream& stream, const juce::String& name, double sampleRate, double maxSeconds);
