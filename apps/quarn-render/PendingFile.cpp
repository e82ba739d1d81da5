#include "PendingFile.h"

#include "RenderError.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

PendingFile::PendingFile (const juce::File& target)
    : temporary (target, juce::TemporaryFile::useHiddenFile)
{
    if (target.isDirectory())
        fail ("it is a folder");

   #if ! JUCE_WINDOWS
    // Renaming the file over a device or a FIFO would replace it.
    struct stat info {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        fail ("it is a device, a FIFO or a socket, not a file");
   #endif

    openStream();
    temporary.deleteTemporaryFile();
}

PendingFile::~PendingFile()
{
    // Before the file is forgotten by the interruption's handler.
    temporary.deleteTemporaryFile();
}

std::unique_ptr<OutputFileStream> PendingFile::openStream() const
{
    temporary.deleteTemporaryFile();
    auto stream = std::make_unique<OutputFileStream> (temporary.getFile());

    if (stream->getStatus().failed())
        fail (stream->getStatus().getErrorMessage());

    return stream;
}

void PendingFile::close (OutputFileStream& stream) const
{
    if (! stream.close())
        fail (stream.getStatus().getErrorMessage());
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
