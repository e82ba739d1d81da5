#pragma once

#include "RenderError.h"

#include <cstdint>
#include <vector>

/*  The files quarn-render reads, opened so that no kind of file can stall or swamp it: a FIFO,
    a device such as /dev/zero, a folder, a file beyond the size its kind can have, or one that
    changes while it is read is refused with its own message before anything is written.

    A file that is not a regular one is refused by its name before it is opened, since opening a
    device (a terminal, a watchdog, a tape) can act by itself. Each file is then opened without
    waiting (a FIFO with no writer would otherwise block the open) and without becoming the
    controlling terminal, and its kind and size are taken again from the opened file itself, so
    that nothing can be put in its place between the check and the read; it is then read to at
    most the size it had.
*/

/** What a kind of input file is called in messages, how large it may be, and the exit code a
    file of that kind that cannot be read gives.
*/
struct InputFileKind
{
    const char* name;
    std::int64_t maxBytes;
    ExitCode exitCode;
};

namespace InputFileKinds
{
    constexpr std::int64_t mebibyte = 1024 * 1024;

    /** About 5.6 million notes-on and -off: four hours of 190 notes a second. The demo phrase
        played for four hours is 300 kB. The framework's reader takes about 30 times a file's
        size in memory.
    */
    constexpr InputFileKind midiFile { "MIDI file", 16 * mebibyte, ExitCode::midiFile };

    /** Quarn's own state is about a kilobyte; the LV2 plug-in takes at most 1 MiB of it in base64. */
    constexpr InputFileKind stateFile { "State file", 16 * mebibyte, ExitCode::parameters };

    /** A preset holds one such state, the controller's and a few lines of text. */
    constexpr InputFileKind presetFile { "Preset", 16 * mebibyte, ExitCode::presetFile };

    /** The plug-in's module, which the system maps rather than reads: about 6 MB. */
    constexpr InputFileKind plugInModule { "Cannot load the plug-in: its module", 1024 * mebibyte, ExitCode::plugIn };
}

/** The whole of the file, read as described above; throws RenderError with the kind's exit code
    and a message naming the file and the problem.
*/
std::vector<std::uint8_t> readInputFile (const juce::File& file, const InputFileKind& kind);

/** Checks the file as readInputFile does, without reading it; for a file that the system reads
    itself (the plug-in's module, which it loads).
*/
void checkInputFile (const juce::File& file, const InputFileKind& kind);
