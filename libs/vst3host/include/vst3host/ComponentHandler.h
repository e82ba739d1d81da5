#pragma once

#include "vst3host/ComObject.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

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

    The plug-in may call it from its own message thread, so access is locked.
*/
class ComponentHandler final : public ComObject<Steinberg::Vst::IComponentHandler>
{
public:
    std::vector<ComponentHandlerCall> getCalls() const;
    void clearCalls();

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

private:
    Steinberg::tresult record (const ComponentHandlerCall& call);

    mutable std::mutex lock;
    std::vector<ComponentHandlerCall> calls;
};

} // namespace quarn::vst3host
