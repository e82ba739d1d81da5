#include "PlugFrame.h"

#include <algorithm>

#include <poll.h>

using namespace Steinberg;

PlugFrame::PlugFrame (ResizeCallback callback)
    : onResize (std::move (callback))
{
}

void PlugFrame::runFor (std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;

    for (auto now = Clock::now(); now < end; now = Clock::now())
    {
        auto wakeUp = end;

        for (const auto& timer : timers)
            wakeUp = std::min (wakeUp, timer.due);

        std::vector<pollfd> descriptors;

        for (const auto& entry : eventHandlers)
            descriptors.push_back ({ entry.fd, POLLIN, 0 });

        const auto timeout = std::chrono::ceil<std::chrono::milliseconds> (std::max (wakeUp - now, Clock::duration::zero()));

        if (poll (descriptors.data(), descriptors.size(), (int) timeout.count()) > 0)
        {
            // A handler may change the registrations, so each one is looked up again before its call.
            for (const auto& ready : descriptors)
            {
                if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;

                const auto stillRegistered = std::find_if (eventHandlers.begin(), eventHandlers.end(),
                                                           [&] (const auto& e) { return e.fd == ready.fd; });

                if (stillRegistered != eventHandlers.end())
                    stillRegistered->handler->onFDIsSet (ready.fd);
            }
        }

        callDueTimers();
    }
}

void PlugFrame::callDueTimers()
{
    const auto now = Clock::now();
    std::vector<Linux::ITimerHandler*> due;

    for (auto& timer : timers)
    {
        if (timer.due <= now)
        {
            due.push_back (timer.handler);
            timer.due = now + timer.interval;
        }
    }

    for (auto* handler : due)
        if (std::any_of (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }))
            handler->onTimer();
}

//==============================================================================
tresult PLUGIN_API PlugFrame::queryInterface (const TUID iid, void** obj)
{
    using FUnknownPrivate::iidEqual;

    if (iidEqual (iid, IPlugFrame::iid) || iidEqual (iid, FUnknown::iid))
        *obj = static_cast<IPlugFrame*> (this);
    else if (iidEqual (iid, Linux::IRunLoop::iid))
        *obj = static_cast<Linux::IRunLoop*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API PlugFrame::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API PlugFrame::release()
{
    return --refCount;
}

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    return onResize (*view, *newSize) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    eventHandlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = eventHandlers.size();
    eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                         [handler] (const auto& e) { return e.handler == handler; }),
                         eventHandlers.end());
    return eventHandlers.size() < before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const std::chrono::milliseconds interval ((std::chrono::milliseconds::rep) milliseconds);
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                  timers.end());
    return timers.size() < before ? kResultTrue : kResultFalse;
}
