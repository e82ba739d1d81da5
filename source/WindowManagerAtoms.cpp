/*  On an X server with no window manager, the atoms of the window-manager protocols (WM_PROTOCOLS,
    WM_STATE, _NET_WM_STATE and others) do not exist yet. The framework looks them up, only if they
    exist, when it first connects to the display, and later sets window properties with atom 0:
    the server answers BadAtom, and Xlib's default error handler ends the whole host process.

    The framework connects as soon as a host creates the plug-in's factory (VST3) or an instance
    (LV2), before any of the plug-in's own code runs; so the atoms are created when the module
    loads, on a connection of its own. This file is linked into each Linux module, not into the
    shared code, so that it is always part of the module. It uses Xlib through dlopen, as the
    framework does, and none of the framework, whose own statics may not be set up yet.
*/

#include <X11/Xlib.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
    void createWindowManagerAtoms()
    {
        // The atoms that the framework's XWindowSystemUtilities::Atoms looks up without creating
        // them, and then uses unchecked.
        static const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                             "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                             "_NET_WM_STATE_HIDDEN" };

        auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (xlib == nullptr)
            return;

        const auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (xlib, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<decltype (&XInternAtom)> (dlsym (xlib, "XInternAtom"));
        const auto closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (xlib, "XCloseDisplay"));

        // The display the framework will connect to.
        const auto* displayName = std::getenv ("DISPLAY");

        if (openDisplay != nullptr && internAtom != nullptr && closeDisplay != nullptr)
        {
            if (auto* display = openDisplay (displayName != nullptr && *displayName != 0 ? displayName : ":0.0"))
            {
                for (const auto* name : names)
                    internAtom (display, name, False);

                // The server keeps its atoms until it resets, which it does only when no client
                // is left connected: the host's connection keeps them after this one closes.
                closeDisplay (display);
            }
        }

        dlclose (xlib);
    }

    const struct WindowManagerAtoms
    {
        WindowManagerAtoms() { createWindowManagerAtoms(); }
    } windowManagerAtoms;
}
