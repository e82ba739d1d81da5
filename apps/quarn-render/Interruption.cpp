#include "Interruption.h"

#if ! JUCE_WINDOWS
 #include <atomic>
 #include <csignal>
 #include <cstdlib>
 #include <unistd.h>

namespace
{
    // The sound file, the picture and the preset, with room to spare. A slot holds a path while
    // the file may exist; the handler reads the slots and so must see each path whole.
    std::atomic<const char*> paths[8] {};
    static_assert (std::atomic<const char*>::is_always_lock_free);

    void removeFiles()
    {
        for (auto& path : paths)
            if (const auto* file = path.load())
                ::unlink (file);
    }

    void removeFilesAndExit (int signalNumber)
    {
        removeFiles();
        ::_exit (128 + signalNumber);
    }
}

void removeFilesOnInterruption()
{
    // Also when something calls exit() mid-render, as Xlib does when its display goes away.
    std::atexit (removeFiles);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction previous {};

        if (sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = removeFilesAndExit;
        sigemptyset (&action.sa_mask);
        sigaction (signalNumber, &action, nullptr);
    }
}

RemovedOnInterruption::RemovedOnInterruption (const juce::File& file)
    : path (file.getFullPathName().toStdString())
{
    while (slot < std::size (paths) && paths[slot].load() != nullptr)
        ++slot;

    jassert (slot < std::size (paths));

    if (slot < std::size (paths))
        paths[slot] = path.c_str();
}

RemovedOnInterruption::~RemovedOnInterruption()
{
    if (slot < std::size (paths))
        paths[slot] = nullptr;
}
#else
void removeFilesOnInterruption() {}

RemovedOnInterruption::RemovedOnInterruption (const juce::File&) {}
RemovedOnInterruption::~RemovedOnInterruption() = default;
#endif
