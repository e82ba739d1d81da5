/*  Shows the plug-in's LV2 editor as a Linux LV2 host does: in a top-level X window of the host's
    own, with instance access to a running instance, the UI's idle interface called from the host's
    loop, on the display that DISPLAY names. Used by tests/editor/no-window-manager.sh.

    Usage: quarn-lv2-view [--load-first | --no-editor] BUNDLE URI
        --load-first    instantiates the plug-in before the display is opened, as a host does that
                        connects to the display only later (a scanner, a bridge)
        --no-editor     never opens the display nor the UI: the plug-in alone, as a host runs it
                        with its UI closed
    Prints "view WIDTH HEIGHT" (the editor's window), then "window 0x..." (its X window id), or
    with --no-editor "playing", then takes commands from stdin, one a line, each answered with
    "ok" once done:
        wait MILLISECONDS   runs the host's loop (the UI's idle calls and audio blocks) that long
        quit                closes the editor and ends (with no answer)
*/

#include <lv2host/Lv2Instance.h>
#include <lv2host/Lv2Plugin.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace quarn::lv2host;

namespace
{
    using UisPtr = std::unique_ptr<LilvUIs, decltype (&lilv_uis_free)>;

    /** The plug-in's first UI's descriptor; ui is that UI, which belongs to uis. */
    const LV2UI_Descriptor* findUiDescriptor (const LilvUIs* uis, const LilvUI*& ui)
    {
        if (uis == nullptr || lilv_uis_size (uis) == 0)
            throw std::runtime_error ("The plug-in has no UI");

        ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        auto* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        lilv_free (path);

        if (library == nullptr)
            throw std::runtime_error (std::string ("Cannot load the UI's binary: ") + dlerror());

        const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));

        for (uint32_t i = 0; getDescriptor != nullptr; ++i)
        {
            const auto* descriptor = getDescriptor (i);

            if (descriptor == nullptr)
                break;

            if (std::string (descriptor->URI) == lilv_node_as_uri (lilv_ui_get_uri (ui)))
                return descriptor;
        }

        throw std::runtime_error ("The UI's binary has no descriptor for the UI");
    }

    /** Runs the UI, or with no UI only the plug-in, in the host's loop for the given time. */
    void runHostLoop (Lv2Instance& instance, Display* display, const LV2UI_Idle_Interface* idle,
                      LV2UI_Handle handle, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        do
        {
            if (idle != nullptr)
                idle->idle (handle);

            instance.run (512);

            if (display != nullptr)
                XSync (display, False);

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        while (std::chrono::steady_clock::now() < end);
    }

    /** Answers the commands on stdin until "quit" or the end of the input. */
    template <typename Loop>
    void runCommands (Loop&& loop)
    {
        for (std::string line; std::getline (std::cin, line);)
        {
            if (line == "quit")
                break;

            if (line.rfind ("wait ", 0) == 0)
                loop (std::stoi (line.substr (5)));

            std::cout << "ok" << std::endl;
        }
    }
}

int main (int argc, char** argv)
{
    const std::string option = argc == 4 ? argv[1] : "";

    if ((argc != 3 && argc != 4) || (argc == 4 && option != "--load-first" && option != "--no-editor"))
    {
        std::cerr << "usage: quarn-lv2-view [--load-first | --no-editor] BUNDLE URI" << std::endl;
        return 2;
    }

    const char* const bundle = argv[argc - 2];
    const char* const uri = argv[argc - 1];

    try
    {
        Display* display = nullptr;

        const auto openDisplay = [&display]
        {
            display = XOpenDisplay (nullptr);

            if (display == nullptr)
                throw std::runtime_error ("Cannot open the display");
        };

        if (option.empty())
            openDisplay();

        const Lv2Plugin plugin (bundle, uri);
        Lv2Instance instance (plugin, 48000.0, 512);
        instance.activate();

        if (option == "--no-editor")
        {
            std::cout << "playing" << std::endl;
            runCommands ([&] (int milliseconds) { runHostLoop (instance, nullptr, nullptr, nullptr, milliseconds); });
            return 0;
        }

        if (option == "--load-first")
            openDisplay();

        const UisPtr uis { lilv_plugin_get_uis (plugin.getPlugin()), &lilv_uis_free };
        const LilvUI* ui = nullptr;
        const auto* descriptor = findUiDescriptor (uis.get(), ui);

        const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 500, 400, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        LV2_Feature mapFeature { LV2_URID__map, plugin.getUridMap().getMapFeature() };
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, instance.getHandle() };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* features[] { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, nullptr };

        auto* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        LV2UI_Widget widget = nullptr;
        auto* handle = descriptor->instantiate (descriptor, uri, bundlePath,
                                                [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                                nullptr, &widget, features);
        lilv_free (bundlePath);

        if (handle == nullptr || widget == nullptr)
            throw std::runtime_error ("The UI did not open");

        const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

        const auto loop = [&] (int milliseconds) { runHostLoop (instance, display, idle, handle, milliseconds); };
        loop (100);

        const auto window = reinterpret_cast<Window> (widget);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        std::cout << "view " << attributes.width << " " << attributes.height << std::endl;
        std::cout << "window 0x" << std::hex << window << std::dec << std::endl;

        runCommands (loop);
        descriptor->cleanup (handle);
        XDestroyWindow (display, parent);
        XCloseDisplay (display);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "quarn-lv2-view: " << e.what() << std::endl;
        return 1;
    }
}
