#pragma once

#include "Interruption.h"
#include "OutputFileStream.h"

#include <juce_core/juce_core.h>

#include <memory>

/** An output file that appears under its name only once it is complete: it is written as a
    hidden temporary file beside the target and renamed over it by commit(). If commit() is never
    reached, the temporary file is removed, also when the tool is interrupted, and the target is
    left as it was.
*/
class PendingFile
{
public:
    /** Checks at once that the target can be written, so that a render is not wasted;
        throws RenderError (output) if not.
    */
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& getTarget() const noexcept    { return temporary.getTargetFile(); }

    /** A new stream onto the temporary file; throws RenderError (output) if it cannot be opened. */
    std::unique_ptr<OutputFileStream> openStream() const;

    /** Closes the stream, throwing RenderError (output) with the system's reason if anything
        written to it failed.
    */
    void close (OutputFileStream& stream) const;

    /** Moves the written file into place; throws RenderError (output) if that fails. */
    void commit() const;

    [[noreturn]] void fail (const juce::String& problem) const;

private:
    juce::TemporaryFile temporary;
    const RemovedOnInterruption removedOnInterruption { temporary.getFile() };
};
