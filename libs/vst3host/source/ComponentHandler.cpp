#include "vst3host/ComponentHandler.h"

namespace quarn::vst3host
{

using namespace Steinberg;
using Type = ComponentHandlerCall::Type;

std::vector<ComponentHandlerCall> ComponentHandler::getCalls() const
{
    const std::scoped_lock guard (lock);
    return calls;
}

void ComponentHandler::clearCalls()
{
    const std::scoped_lock guard (lock);
    calls.clear();
}

tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
{
    return record ({ Type::beginEdit, id });
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    return record ({ Type::performEdit, id, valueNormalized });
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
{
    return record ({ Type::endEdit, id });
}

void ComponentHandler::setRestartAction (std::function<void (int32)> action)
{
    const std::scoped_lock guard (lock);
    restartAction = std::move (action);
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    const auto result = record ({ Type::restartComponent, 0, 0.0, flags });

    const auto action = [this]
    {
        const std::scoped_lock guard (lock);
        return restartAction;
    }();

    if (action)
        action (flags);

    return result;
}

tresult ComponentHandler::record (const ComponentHandlerCall& call)
{
    const std::scoped_lock guard (lock);
    calls.push_back (call);
    calls.back().thread = std::this_thread::get_id();
    return kResultOk;
}

} // namespace quarn::vst3host
