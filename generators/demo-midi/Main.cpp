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
#include <stdexcept>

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

    //==============================================================================
    constexpr const char* helpText =
        "usage: quarn-demo-midi OUTPUT.mid [--minutes N]\n"
        "\n"
        "Writes Quarn's demo phrase, eight bars in A minor at 100 beats per minute, as a Standard\n"
        "MIDI File.\n"
        "\n"
        "  --minutes N   play the phrase again and again for about N minutes (a whole number)\n"
        "  --help, -h    show this text\n"
        "\n"
        "A file name that begins with '-' is given after \"--\". Exit codes: 0 written, 1 the file\n"
        "cannot be written, 2 a wrong command line.\n";

    /** What the command line asks for: the file to write and for how long, or the help. */
    struct Options
    {
        String output;
        int minutes = 0;
        bool showHelp = false;
    };

    /** Throws the message for a command line that asks for nothing this tool does. */
    Options parseCommandLine (const StringArray& arguments)
    {
        Options options;
        auto optionsEnded = false;

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            if (! optionsEnded && (argument == "--help" || argument == "-h"))
            {
                options.showHelp = true;
            }
            else if (! optionsEnded && argument == "--minutes")
            {
                const auto value = arguments[++i];

                if (! value.containsOnly ("0123456789") || value.getIntValue() <= 0 || value.length() > 6)
                    throw std::runtime_error ("--minutes needs a whole number of minutes above 0, not \"" + value.toStdString() + "\"");

                options.minutes = value.getIntValue();
            }
            else if (! optionsEnded && argument == "--")
            {
                optionsEnded = true;
            }
            else if (! optionsEnded && argument.startsWith ("-"))
            {
                throw std::runtime_error ("unknown option " + argument.toStdString());
            }
            else if (options.output.isNotEmpty())
            {
                throw std::runtime_error ("one output file only, not also " + argument.toStdString());
            }
            else
            {
                options.output = argument;
            }
        }

        if (options.output.isEmpty() && ! options.showHelp)
            throw std::runtime_error ("no output file given");

        return options;
    }
}

int main (int argc, char* argv[])
{
    Options options;

    try
    {
        options = parseCommandLine (StringArray (argv + 1, argc - 1));
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-demo-midi: " << error.what() << " (see quarn-demo-midi --help)" << std::endl;
        return 2;
    }

    if (options.showHelp)
    {
        std::cout << helpText;
        return 0;
    }

    const auto minutes = options.minutes;
    const auto phraseSeconds = barsPerPhrase * beatsPerBar * 60.0 / beatsPerMinute;
    const auto numPhrases = jmax (1, (int) std::round (minutes * 60.0 / phraseSeconds));

    MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (createTempoTrack());
    file.addTrack (createChordTrack (numPhrases));
    file.addTrack (createLeadTrack (numPhrases));

    const auto output = File::getCurrentWorkingDirectory().getChildFile (options.output);
    output.deleteFile();
    FileOutputStream stream (output);

    if (! stream.openedOk() || ! file.writeTo (stream, 1))
    {
        std::cerr << "could not write " << output.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
