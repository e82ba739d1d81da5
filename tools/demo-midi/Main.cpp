/*
    quarn-demo-midi OUTPUT.mid [--minutes N]

    Writes Quarn's demo phrase: eight bars in A minor at 100 beats per minute. Held three-note
    chords (Am F C G Am F G Am) show how wide the unison spreads; a lead line above them, with a
    run of short notes in bar 5 and a final chord cut short, leaves room to hear the reverb.
    A type-1 file: a tempo track, then the chords on channel 1 and the lead on channel 2.
    With --minutes, the phrase is played again and again for about N minutes, for measuring
    long renders.
*/

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <iostream>

using namespace juce;

namespace
{
    constexpr int ticksPerBeat = 480;
    constexpr int beatsPerBar = 4;
    constexpr double beatsPerMinute = 100.0;
    constexpr int barsPerPhrase = 8;

    struct Note
    {
        double bar, beat, lengthInBeats;
        int pitch, velocity;
    };

    //==============================================================================
    // One chord per bar, held to just before the next; the last one is cut after two beats.
    constexpr int chordPitches[8][3] =
    {
        { 57, 60, 64 },   // Am
        { 57, 60, 65 },   // F
        { 55, 60, 64 },   // C
        { 55, 59, 62 },   // G
        { 57, 60, 64 },   // Am
        { 57, 60, 65 },   // F
        { 55, 59, 62 },   // G
        { 57, 60, 64 },   // Am
    };

    constexpr Note lead[] =
    {
        { 0, 0.0, 1.0, 69, 104 }, { 0, 1.0, 1.0, 72, 96 }, { 0, 2.0, 2.0, 76, 110 },
        { 1, 0.0, 1.5, 77, 110 }, { 1, 1.5, 0.5, 76, 92 }, { 1, 2.0, 2.0, 72, 100 },
        { 2, 0.0, 1.0, 79, 112 }, { 2, 1.0, 1.0, 76, 96 }, { 2, 2.0, 1.0, 72, 100 }, { 2, 3.0, 1.0, 76, 96 },
        { 3, 0.0, 3.0, 74, 108 }, { 3, 3.0, 1.0, 71, 92 },
        { 4, 0.0, 0.25, 69, 112 }, { 4, 0.5, 0.25, 72, 104 }, { 4, 1.0, 0.25, 76, 108 }, { 4, 1.5, 0.25, 81, 116 },
        { 4, 2.0, 1.0, 79, 104 }, { 4, 3.0, 1.0, 76, 96 },
        { 5, 0.0, 1.0, 77, 108 }, { 5, 1.0, 1.0, 81, 104 }, { 5, 2.0, 2.0, 84, 116 },
        { 6, 0.0, 1.0, 83, 110 }, { 6, 1.0, 1.0, 79, 100 }, { 6, 2.0, 1.0, 74, 100 }, { 6, 3.0, 1.0, 71, 96 },
        { 7, 0.0, 2.0, 69, 112 },
    };

    double toTicks (double bar, double beat)
    {
        return (bar * beatsPerBar + beat) * ticksPerBeat;
    }

    void addNote (MidiMessageSequence& track, int channel, const Note& note, int phrase)
    {
        const auto start = toTicks (note.bar + phrase * barsPerPhrase, note.beat);
        track.addEvent (MidiMessage::noteOn (channel, note.pitch, (uint8) note.velocity), start);
        track.addEvent (MidiMessage::noteOff (channel, note.pitch), start + note.lengthInBeats * ticksPerBeat);
    }

    MidiMessageSequence createTempoTrack()
    {
        MidiMessageSequence track;
        track.addEvent (MidiMessage::textMetaEvent (3, "Quarn demo"), 0.0);
        track.addEvent (MidiMessage::tempoMetaEvent ((int) std::round (60.0e6 / beatsPerMinute)), 0.0);
        track.addEvent (MidiMessage::timeSignatureMetaEvent (beatsPerBar, 4), 0.0);
        return track;
    }

    MidiMessageSequence createChordTrack (int numPhrases)
    {
        MidiMessageSequence track;
        track.addEvent (MidiMessage::textMetaEvent (3, "Chords"), 0.0);

        for (int phrase = 0; phrase < numPhrases; ++phrase)
        {
            for (int bar = 0; bar < barsPerPhrase; ++bar)
            {
                const auto isLast = bar == barsPerPhrase - 1;

                for (const auto pitch : chordPitches[bar])
                    addNote (track, 1, { (double) bar, 0.0, isLast ? 2.0 : 3.9, pitch, 84 }, phrase);
            }

            // The final chord gets its root an octave below.
            addNote (track, 1, { 7, 0.0, 2.0, 45, 92 }, phrase);
        }

        track.updateMatchedPairs();
        return track;
    }

    MidiMessageSequence createLeadTrack (int numPhrases)
    {
        MidiMessageSequence track;
        track.addEvent (MidiMessage::textMetaEvent (3, "Lead"), 0.0);

        for (int phrase = 0; phrase < numPhrases; ++phrase)
            for (const auto& note : lead)
                addNote (track, 2, note, phrase);

        track.updateMatchedPairs();
        return track;
    }
}

int main (int argc, char* argv[])
{
    const auto minutes = argc == 4 && String (argv[2]) == "--minutes" ? String (argv[3]).getIntValue() : 0;

    if (argc != 2 && minutes <= 0)
    {
        std::cerr << "usage: quarn-demo-midi OUTPUT.mid [--minutes N]" << std::endl;
        return 1;
    }

    const auto phraseSeconds = barsPerPhrase * beatsPerBar * 60.0 / beatsPerMinute;
    const auto numPhrases = jmax (1, (int) std::round (minutes * 60.0 / phraseSeconds));

    MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (createTempoTrack());
    file.addTrack (createChordTrack (numPhrases));
    file.addTrack (createLeadTrack (numPhrases));

    const auto output = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    output.deleteFile();
    FileOutputStream stream (output);

    if (! stream.openedOk() || ! file.writeTo (stream, 1))
    {
        std::cerr << "could not write " << output.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
