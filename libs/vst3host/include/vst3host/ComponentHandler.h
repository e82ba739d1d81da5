#pragma once

#include "vst3host/ComObject.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn::vst3host
{

/** One notification that the edit controller sent to the host. */
struct ComponentHandlerCall
{
    enum class Type
    {
        beginEdit,
        performEdit,
        endEdit,
        restartComponent
    };

    Type type;
    Steinberg::Vst::ParamID id = 0;             // edits only
    Steinberg::Vst::ParamValue value = 0.0;     // performEdit only
    Steinberg::int32 restartFlags = 0;          // restartComponent only
    std::thread::id thread {};                  // the thread the plug-in called from
};

/** An IComponentHandler that records every call, in order.

    A plug-in may call it from any thread, one of its own included (the SDK allows only the
    host's UI thread; the calls record which), so access is locked.
*/
class ComponentHandler final : public ComObject<Steinberg::Vst::IComponentHandler>
{
public:
    std::vector<ComponentHandlerCall> getCalls() const;
    void clearCalls();

    /** What the host does when told to restart, after the call is recorded: called with the
        flags on the thread the plug-in called from, without the handler's lock held (a host
        re-reads the values there, for instance). Nothing when empty.
    */
    void setRestartAction (std::function<void (Steinberg::int32 flags)> action);

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

private:
    Steinberg::tresult record (const ComponentHandlerCall& call);

    mutable std::mutex lock;
    std::vector<ComponentHandlerCall> calls;
    std::function<void (Steinberg::int32)> restartAction;
};

} // namespace quarn::vst3host
