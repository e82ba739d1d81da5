#include "InputFile.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    [[noreturn]] void fail (const juce::File& file, const InputFileKind& kind, const juce::String& problem)
    {
        throw RenderError (kind.exitCode, juce::String (kind.name) + " " + file.getFullPathName() + " " + problem);
    }

   #if JUCE_WINDOWS
    juce::String describeError (DWORD error)
    {
        wchar_t text[512] {};
        FormatMessageW (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 511, nullptr);
        return juce::String (text).trim();
    }

    /** The file opened for reading, with the size it has. A folder, or what the system marks as
        a device, is refused by its attributes before it is opened; what is opened is checked
        again, since not every device is marked so, and something else may have been put in the
        file's place in between.
    */
    class OpenedFile
    {
    public:
        OpenedFile (const juce::File& fileToOpen, const InputFileKind& kindOfFile)
            : file (fileToOpen), kind (kindOfFile)
        {
            WIN32_FILE_ATTRIBUTE_DATA attributes {};

            if (GetFileAttributesExW (file.getFullPathName().toWideCharPointer(), GetFileExInfoStandard, &attributes))
            {
                if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    fail (file, kind, "is a folder, not a file");

                if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
                    fail (file, kind, "is a device or a pipe, not a file");
            }

            handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

            if (handle == INVALID_HANDLE_VALUE)
            {
                const auto error = GetLastError();

                if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                    fail (file, kind, "does not exist");

                // A folder cannot be opened as a file.
                if (file.isDirectory())
                    fail (file, kind, "is a folder, not a file");

                fail (file, kind, "cannot be read: " + describeError (error));
            }

            if (GetFileType (handle) != FILE_TYPE_DISK)
            {
                CloseHandle (handle);
                fail (file, kind, "is a device or a pipe, not a file");
            }

            LARGE_INTEGER fileSize {};

            if (! GetFileSizeEx (handle, &fileSize))
            {
                const auto error = GetLastError();
                CloseHandle (handle);
                fail (file, kind, "cannot be read: " + describeError (error));
            }

            size = fileSize.QuadPart;
        }

        ~OpenedFile()   { CloseHandle (handle); }

        /** Reads up to numBytes; 0 at the end of the file. */
        size_t read (void* buffer, size_t numBytes)
        {
            DWORD got = 0;

            if (! ReadFile (handle, buffer, (DWORD) juce::jmin (numBytes, (size_t) 1 << 30), &got, nullptr))
                fail (file, kind, "cannot be read: " + describeError (GetLastError()));

            return got;
        }

        std::int64_t size = 0;

    private:
        const juce::File& file;
        const InputFileKind& kind;
        HANDLE handle;
    };
   #else
    juce::String describeKind (mode_t mode)
    {
        if (S_ISDIR (mode))     return "a folder";
        if (S_ISFIFO (mode))    return "a FIFO (named pipe)";
        if (S_ISCHR (mode))     return "a character device";
        if (S_ISBLK (mode))     return "a block device";
        if (S_ISSOCK (mode))    return "a socket";
        return "something other than a file";
    }

    juce::String describeError (int error)
    {
        return error == ENOENT ? juce::String ("does not exist") : "cannot be read: " + juce::String (std::strerror (error));
    }

    /** The file opened for reading, with the size it has.

        Anything but a regular file is refused by its name before it is opened (a link is followed
        to what it names): opening a device can act by itself, as a terminal, a watchdog or a tape
        does. What is opened is checked again, since something else may have been put in the
        file's place in between; it is opened without waiting, which a FIFO with no writer would
        otherwise make the open do, and without becoming the tool's controlling terminal.
    */
    class OpenedFile
    {
    public:
        OpenedFile (const juce::File& fileToOpen, const InputFileKind& kindOfFile)
            : file (fileToOpen), kind (kindOfFile)
        {
            const auto path = file.getFullPathName();
            struct stat info {};

            if (::stat (path.toRawUTF8(), &info) != 0)
                fail (file, kind, describeError (errno));

            if (! S_ISREG (info.st_mode))
                fail (file, kind, "is " + describeKind (info.st_mode) + ", not a file");

            descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

            if (descriptor < 0)
                fail (file, kind, describeError (errno));

            if (::fstat (descriptor, &info) != 0)
                failClosing ("cannot be read: " + juce::String (std::strerror (errno)));

            if (! S_ISREG (info.st_mode))
                failClosing ("is " + describeKind (info.st_mode) + ", not a file");

            size = info.st_size;
        }

        ~OpenedFile()   { ::close (descriptor); }

        /** Reads up to numBytes; 0 at the end of the file. */
        size_t read (void* buffer, size_t numBytes)
        {
            for (;;)
            {
                const auto got = ::read (descriptor, buffer, numBytes);

                if (got >= 0)
                    return (size_t) got;

                if (errno != EINTR)
                    fail (file, kind, "cannot be read: " + juce::String (std::strerror (errno)));
            }
        }

        std::int64_t size = 0;

    private:
        [[noreturn]] void failClosing (const juce::String& problem)
        {
            ::close (descriptor);
            fail (file, kind, problem);
        }

        const juce::File& file;
        const InputFileKind& kind;
        int descriptor = -1;
    };
   #endif

    void checkSize (const juce::File& file, const InputFileKind& kind, std::int64_t size)
    {
        if (size > kind.maxBytes)
            fail (file, kind, "is " + juce::String (size) + " bytes, more than the " + juce::String (kind.maxBytes / InputFileKinds::mebibyte)
                              + " MiB that quarn-render reads of it");
    }
}

std::vector<std::uint8_t> readInputFile (const juce::File& file, const InputFileKind& kind)
{
    OpenedFile opened (file, kind);
    checkSize (file, kind, opened.size);

    // One byte more than the file had when opened shows that it grew.
    std::vector<std::uint8_t> bytes ((size_t) opened.size + 1);
    size_t filled = 0;

    while (filled < bytes.size())
    {
        const auto got = opened.read (bytes.data() + filled, bytes.size() - filled);

        if (got == 0)
            break;

        filled += got;
    }

    if (filled != (size_t) opened.size)
        fail (file, kind, "changed while it was read (it had " + juce::String (opened.size) + " bytes when it was opened)");

    bytes.resize (filled);
    return bytes;
}

void checkInputFile (const juce::File& file, const InputFileKind& kind)
{
    const OpenedFile opened (file, kind);
    checkSize (file, kind, opened.size);
}
