// Opens a plug-in's editor the way a Linux VST3 host does and keeps it on screen for inspection.
//
// The view is created through IEditController::createView and embedded in a top-level X11 window
// (kPlatformTypeX11EmbedWindowID); this thread runs the frame's run loop, so it is the plug-in's
// message thread. Meanwhile an audio thread processes blocks with a held note, as a playing host
// does. Commands on standard input then drive the session; screenshots are taken from outside
// (e.g. with xwd) using the window ID that the tool prints.
//
// Usage: quarn_view_snapshot [--load-first | --no-editor] BUNDLE.vst3
//     --load-first    loads the module and starts the audio part before the display is opened,
//                     as a host does that connects to the display only later (a scanner, a bridge)
//     --no-editor     never opens the display nor the editor: the audio part alone, as a host
//                     plays the plug-in with its editor closed
//
// Output, before the first command:
//     view WIDTH HEIGHT fixed|resizable
//     window 0xID
// or, with --no-editor, "playing".
// Commands, one a line, each answered with "ok" once done:
//     wait MS                 turns the run loop for MS milliseconds
//     automate TITLE VALUE    sends the normalised VALUE for the parameter TITLE with the next block
//     edits                   lists the edits the controller reported since the last "edits":
//                             "beginEdit TITLE", "performEdit TITLE VALUE", "endEdit TITLE"
//     quit                    closes the view (as does the end of the input)

#include "PlugFrame.h"

#include <vst3host/HostError.h>
#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace Steinberg
{
    // The interfaces the frame answers for; the host library defines the others it uses.
    DEF_CLASS_IID (IPlugFrame)
    DEF_CLASS_IID (Linux::IRunLoop)
}

using namespace Steinberg;
using quarn::vst3host::HostError;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    /** Renders blocks in real time on its own thread, with one note held from the first block;
        parameter changes handed to it go out with the next block.
    */
    class AudioThread
    {
    public:
        explicit AudioThread (quarn::vst3host::PluginInstance& instanceToRun)
            : instance (instanceToRun),
              thread ([this] { run(); })
        {
        }

        ~AudioThread()
        {
            stopping = true;
            thread.join();
        }

        /** Queues a change and returns the number of the block that will carry it. */
        long send (const quarn::vst3host::ParameterChange& change)
        {
            const std::scoped_lock guard (lock);
            pending.push_back (change);
            return blocksDone + 1;
        }

        long getBlocksDone() const noexcept     { return blocksDone; }

    private:
        void run()
        {
            std::vector<float> left (blockSize), right (blockSize);
            std::vector<quarn::vst3host::NoteEvent> notes { { quarn::vst3host::NoteEvent::Type::noteOn, 0, 0, 57, 0.8f } };
            auto next = std::chrono::steady_clock::now();

            while (! stopping)
            {
                std::vector<quarn::vst3host::ParameterChange> changes;

                {
                    const std::scoped_lock guard (lock);
                    changes.swap (pending);
                }

                instance.process (blockSize, notes, changes, left.data(), right.data());
                notes.clear();
                ++blocksDone;

                next += std::chrono::microseconds ((long) (1.0e6 * blockSize / sampleRate));
                std::this_thread::sleep_until (next);
            }
        }

        quarn::vst3host::PluginInstance& instance;
        std::mutex lock;
        std::vector<quarn::vst3host::ParameterChange> pending;
        std::atomic<long> blocksDone { 0 };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    struct DisplayCloser
    {
        void operator() (Display* display) const    { XCloseDisplay (display); }
    };

    /** A top-level window of a fixed size that the host embeds the view in. */
    class HostWindow
    {
    public:
        HostWindow (Display& displayToUse, int width, int height)
            : display (displayToUse),
              window (XCreateSimpleWindow (&display, DefaultRootWindow (&display), 0, 0,
                                           (unsigned) width, (unsigned) height, 0, 0,
                                           BlackPixel (&display, DefaultScreen (&display))))
        {
            XStoreName (&display, window, "Quarn");
            setFixedSize (width, height);
            XSelectInput (&display, window, StructureNotifyMask);
            XMapWindow (&display, window);

            for (XEvent event; ; )
            {
                XWindowEvent (&display, window, StructureNotifyMask, &event);

                if (event.type == MapNotify)
                    break;
            }
        }

        ~HostWindow()
        {
            XDestroyWindow (&display, window);
            XFlush (&display);
        }

        void setFixedSize (int width, int height)
        {
            XSizeHints hints {};
            hints.flags = PMinSize | PMaxSize;
            hints.min_width = hints.max_width = width;
            hints.min_height = hints.max_height = height;
            XSetWMNormalHints (&display, window, &hints);
            XResizeWindow (&display, window, (unsigned) width, (unsigned) height);
            XFlush (&display);
        }

        /** Reads what the server sent to this connection, so it never fills up. */
        void discardEvents()
        {
            for (XEvent event; XPending (&display) > 0; )
                XNextEvent (&display, &event);
        }

        Window getId() const noexcept   { return window; }

    private:
        Display& display;
        const Window window;
    };

    /** The plug-in's audio part as a host runs it: the module loaded, an instance processing on
        the audio thread.
    */
    class Player
    {
    public:
        explicit Player (const char* bundle)
            : module (bundle),
              instance (module)
        {
            if (instance.setupProcessing (sampleRate, blockSize) != kResultOk
                || instance.setActive (true) != kResultOk
                || instance.setProcessing (true) != kResultOk)
                throw HostError ("The plug-in does not start processing");

            audioThread = std::make_unique<AudioThread> (instance);
        }

        quarn::vst3host::PluginInstance& getInstance() noexcept     { return instance; }
        AudioThread& getAudioThread() noexcept                      { return *audioThread; }

    private:
        quarn::vst3host::Module module;
        quarn::vst3host::PluginInstance instance;
        std::unique_ptr<AudioThread> audioThread;
    };

    /** The editor's view in a window of its own on the display, or with no display no view. */
    class Session
    {
    public:
        Session (Player& playerToUse, Display* display)
            : player (playerToUse),
              instance (player.getInstance()),
              frame ([this] (IPlugView& resized, const ViewRect& newSize)
              {
                  window->setFixedSize (newSize.getWidth(), newSize.getHeight());
                  auto copy = newSize;
                  return resized.onSize (&copy) == kResultTrue;
              })
        {
            for (const auto& info : instance.getParameterInfos())
                titles.emplace (info.title, info.id);

            if (display == nullptr)
            {
                std::cout << "playing" << std::endl;
                return;
            }

            view = owned (instance.getController()->createView (Vst::ViewType::kEditor));

            if (view == nullptr)
                throw HostError ("The controller creates no editor view");

            if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
                throw HostError ("The view cannot be embedded in an X11 window");

            ViewRect size;

            if (view->getSize (&size) != kResultOk)
                throw HostError ("The view reports no size");

            std::cout << "view " << size.getWidth() << " " << size.getHeight() << " "
                      << (view->canResize() == kResultTrue ? "resizable" : "fixed") << std::endl;

            window = std::make_unique<HostWindow> (*display, size.getWidth(), size.getHeight());
            view->setFrame (&frame);

            if (view->attached (reinterpret_cast<void*> (window->getId()), kPlatformTypeX11EmbedWindowID) != kResultTrue)
                throw HostError ("The view refuses to attach to the window");

            runFor (std::chrono::milliseconds (500));
            std::cout << "window 0x" << std::hex << window->getId() << std::dec << std::endl;
        }

        ~Session()
        {
            if (view == nullptr)
                return;

            view->removed();
            view->setFrame (nullptr);
            view = nullptr;
        }

        void runFor (std::chrono::milliseconds duration)
        {
            if (window == nullptr)
            {
                std::this_thread::sleep_for (duration);
                return;
            }

            const auto end = std::chrono::steady_clock::now() + duration;

            do
            {
                frame.runFor (std::chrono::milliseconds (5));
                window->discardEvents();
            }
            while (std::chrono::steady_clock::now() < end);
        }

        void automate (const std::string& title, double value)
        {
            auto& audioThread = player.getAudioThread();
            const auto block = audioThread.send ({ idOf (title), 0, value });

            while (audioThread.getBlocksDone() <= block)
                runFor (std::chrono::milliseconds (5));
        }

        void printEdits()
        {
            auto& handler = instance.getComponentHandler();
            using Type = quarn::vst3host::ComponentHandlerCall::Type;

            for (const auto& call : handler.getCalls())
            {
                switch (call.type)
                {
                    case Type::beginEdit:         std::cout << "beginEdit " << titleOf (call.id) << "\n"; break;
                    case Type::performEdit:       std::cout << "performEdit " << titleOf (call.id) << " " << call.value << "\n"; break;
                    case Type::endEdit:           std::cout << "endEdit " << titleOf (call.id) << "\n"; break;
                    case Type::restartComponent:  std::cout << "restartComponent " << call.restartFlags << "\n"; break;
                }
            }

            handler.clearCalls();
        }

    private:
        Vst::ParamID idOf (const std::string& title) const
        {
            const auto found = titles.find (title);

            if (found == titles.end())
                throw HostError ("No parameter titled " + title);

            return found->second;
        }

        std::string titleOf (Vst::ParamID id) const
        {
            for (const auto& [title, paramId] : titles)
                if (paramId == id)
                    return title;

            return std::to_string (id);
        }

        Player& player;
        quarn::vst3host::PluginInstance& instance;
        std::map<std::string, Vst::ParamID> titles;
        std::unique_ptr<HostWindow> window;
        PlugFrame frame;
        IPtr<IPlugView> view;
    };

    /** Carries out one command line; false for "quit". */
    bool runCommand (Session& session, const std::string& line)
    {
        std::istringstream words (line);
        std::string command;
        words >> command;

        if (command == "quit")
            return false;

        if (command == "wait")
        {
            int milliseconds = 0;
            words >> milliseconds;
            session.runFor (std::chrono::milliseconds (milliseconds));
        }
        else if (command == "automate")
        {
            std::string title;
            double value = 0.0;
            words >> title >> value;
            session.automate (title, value);
        }
        else if (command == "edits")
        {
            session.printEdits();
        }
        else if (! command.empty())
        {
            throw HostError ("Unknown command: " + command);
        }

        std::cout << "ok" << std::endl;
        return true;
    }
}

int main (int argc, char** argv)
{
    const std::string option = argc == 3 ? argv[1] : "";

    if ((argc != 2 && argc != 3) || (argc == 3 && option != "--load-first" && option != "--no-editor"))
    {
        std::cerr << "usage: " << argv[0] << " [--load-first | --no-editor] BUNDLE.vst3\n";
        return 2;
    }

    try
    {
        std::unique_ptr<Display, DisplayCloser> display;

        const auto openDisplay = [&display]
        {
            display.reset (XOpenDisplay (nullptr));

            if (display == nullptr)
                throw HostError ("cannot open the X display");
        };

        if (option.empty())
            openDisplay();

        Player player (argv[argc - 1]);

        if (option == "--load-first")
            openDisplay();

        Session session (player, display.get());

        // The run loop keeps turning between commands, so the editor stays live meanwhile.
        for (std::string input; ; )
        {
            session.runFor (std::chrono::milliseconds (10));

            pollfd standardInput { STDIN_FILENO, POLLIN, 0 };

            if (poll (&standardInput, 1, 0) <= 0)
                continue;

            char buffer[256];
            const auto bytesRead = read (STDIN_FILENO, buffer, sizeof (buffer));

            if (bytesRead <= 0)
                break;

            input.append (buffer, (size_t) bytesRead);
            bool quitting = false;

            for (auto end = input.find ('\n'); end != std::string::npos && ! quitting; end = input.find ('\n'))
            {
                const auto line = input.substr (0, end);
                input.erase (0, end + 1);
                quitting = ! runCommand (session, line);
            }

            if (quitting)
                break;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
