#include "OutputFileStream.h"

#include <cerrno>
#include <cstring>

OutputFileStream::OutputFileStream (const juce::File& target)
{
   #if JUCE_WINDOWS
    file = _wfopen (target.getFullPathName().toWideCharPointer(), L"wb");
   #else
    file = std::fopen (target.getFullPathName().toRawUTF8(), "wbe");
   #endif

    if (file == nullptr)
        failed();
}

OutputFileStream::~OutputFileStream()
{
    close();
}

bool OutputFileStream::close()
{
    if (file != nullptr)
    {
        if (std::fclose (file) != 0)
            failed();

        file = nullptr;
    }

    return status.wasOk();
}

void OutputFileStream::flush()
{
    if (file != nullptr && std::fflush (file) != 0)
        failed();
}

bool OutputFileStream::setPosition (juce::int64 position)
{
   #if JUCE_WINDOWS
    return file != nullptr && (_fseeki64 (file, position, SEEK_SET) == 0 || failed());
   #else
    return file != nullptr && (fseeko (file, (off_t) position, SEEK_SET) == 0 || failed());
   #endif
}

juce::int64 OutputFileStream::getPosition()
{
    if (file == nullptr)
        return 0;

   #if JUCE_WINDOWS
    return _ftelli64 (file);
   #else
    return ftello (file);
   #endif
}

bool OutputFileStream::write (const void* data, size_t numBytes)
{
    // The C library goes on with a write the system cuts short, so that the reason shows.
    return status.wasOk() && file != nullptr && (std::fwrite (data, 1, numBytes, file) == numBytes || failed());
}

bool OutputFileStream::failed()
{
    if (status.wasOk())
        status = juce::Result::fail (std::strerror (errno));

    return false;
}
