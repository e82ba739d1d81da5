#include "PendingFile.h"

#include "RenderError.h"

PendingFile::PendingFile (const juce::File& target)
    : temporary (target, juce::TemporaryFile::useHiddenFile)
{
    if (target.isDirectory())
        fail ("it is a folder");

    openStream();
    temporary.deleteTemporaryFile();
}

std::unique_ptr<juce::FileOutputStream> PendingFile::openStream() const
{
    temporary.deleteTemporaryFile();
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        fail (stream->getStatus().getErrorMessage());

    return stream;
}

void PendingFile::commit() const
{
    if (! temporary.overwriteTargetFileWithTemporary())
        fail ("it cannot be replaced");
}

void PendingFile::fail (const juce::String& problem) const
{
    throw RenderError (ExitCode::output, "Cannot write " + getTarget().getFullPathName() + ": " + problem);
}
