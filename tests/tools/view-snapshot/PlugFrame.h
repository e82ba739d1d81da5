#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

/** The host side of an embedded plug-in view on Linux: the frame that the view asks to be
    resized, and the run loop that it hands its file descriptors and timers to.

    The run loop only turns while runFor is called, on the thread that attached the view; the
    plug-in then treats that thread as its message thread.

    Its owner keeps it for as long as the view may use it; counting references never ends its
    life, since a view may keep some it never gives back (the framework's keeps the run loop it
    asks for on every attach and removal).
*/
class PlugFrame final : public Steinberg::IPlugFrame,
                        public Steinberg::Linux::IRunLoop
{
public:
    using ResizeCallback = std::function<bool (Steinberg::IPlugView&, const Steinberg::ViewRect&)>;

    explicit PlugFrame (ResizeCallback onResize);

    /** Waits on the registered descriptors and timers for the given time, calling their handlers. */
    void runFor (std::chrono::milliseconds duration);

    //==============================================================================
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

private:
    using Clock = std::chrono::steady_clock;

    struct EventHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    void callDueTimers();

    const ResizeCallback onResize;
    std::vector<EventHandler> eventHandlers;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> refCount { 1 };
};
