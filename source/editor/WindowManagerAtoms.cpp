/*  On an X server with no window manager, the atoms of the window-manager protocols (WM_PROTOCOLS,
    WM_STATE, _NET_WM_STATE and others) do not exist yet. The framework looks them up, only if they
    exist, when it opens its connection to the display, and later sets window properties with atom
    0: the server answers BadAtom, and Xlib's default error handler ends the whole host process.

    So the atoms are created just before the framework connects, on a connection of this file's
    own that stays open until the framework's is: a server whose last client leaves resets and
    forgets its atoms, and the host may have no connection of its own yet. libX11 is opened
    through dlopen, as the framework opens it: the module needs it only for its editor.
*/

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
    // The atoms that the framework's XWindowSystemUtilities::Atoms looks up without creating
    // them, and then uses unchecked.
    const char* const atomNames[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" };

    /** A connection to the display that the framework connects to, with the atoms created on it. */
    class AtomHolder
    {
    public:
        AtomHolder()
        {
            if (xlib == nullptr || openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
                return;

            // The framework's choice: DISPLAY, or :0.0 when it is unset or empty.
            const auto* name = std::getenv ("DISPLAY");
            display = openDisplay (name != nullptr && *name != 0 ? name : ":0.0");

            if (display != nullptr)
                for (const auto* atomName : atomNames)
                    internAtom (display, atomName, False);
        }

        ~AtomHolder()
        {
            if (display != nullptr)
                closeDisplay (display);

            if (xlib != nullptr)
                dlclose (xlib);
        }

    private:
        template <typename Function>
        Function* find (const char* name) const
        {
            return xlib != nullptr ? reinterpret_cast<Function*> (dlsym (xlib, name)) : nullptr;
        }

        void* const xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        decltype (&XOpenDisplay) const openDisplay = find<decltype (XOpenDisplay)> ("XOpenDisplay");
        decltype (&XInternAtom) const internAtom = find<decltype (XInternAtom)> ("XInternAtom");
        decltype (&XCloseDisplay) const closeDisplay = find<decltype (XCloseDisplay)> ("XCloseDisplay");
        ::Display* display = nullptr;

        JUCE_DECLARE_NON_COPYABLE (AtomHolder)
    };
}

namespace quarn
{
    void openDisplayWithWindowManagerAtoms()
    {
        if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
            return;

        const AtomHolder atoms;
        juce::XWindowSystem::getInstance();
    }
}
