#pragma once

#include <juce_core/juce_core.h>

#include <string>

/*  An interrupted render leaves no file behind: on SIGINT, SIGTERM or SIGHUP the files being
    written are removed and the tool ends at once with the shell's code for the signal, 128 plus
    its number (130 for Ctrl+C, 143 for SIGTERM). The signal handler only unlinks paths made
    beforehand and calls _exit, both safe in a handler. The files are removed as well if
    something ends the tool through exit() while they are written. A signal that was ignored when the tool
    started (as for a job started in the background by a script) stays ignored.

    On Windows nothing is installed: a file cannot be removed there while it is open for writing.
*/

/** Installs the handlers; once, before any file is written. */
void removeFilesOnInterruption();

/** While it exists, the file is removed if the tool is interrupted. */
class RemovedOnInterruption
{
public:
    explicit RemovedOnInterruption (const juce::File& file);
    ~RemovedOnInterruption();

private:
    const std::string path;
    size_t slot = 0;

    JUCE_DECLARE_NON_COPYABLE (RemovedOnInterruption)
};
