#include "vst3host/ParameterChanges.h"

#include <tuple>

namespace quarn::vst3host
{

using namespace Steinberg;

ParameterValueQueue::ParameterValueQueue (size_t initialCapacity)
{
    points.reserve (initialCapacity);
}

void ParameterValueQueue::reset (Vst::ParamID newId) noexcept
{
    id = newId;
    points.clear();
}

Vst::ParamID PLUGIN_API ParameterValueQueue::getParameterId()
{
    return id;
}

int32 PLUGIN_API ParameterValueQueue::getPointCount()
{
    return static_cast<int32> (points.size());
}

tresult PLUGIN_API ParameterValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;

    std::tie (sampleOffset, value) = points[static_cast<size_t> (index)];
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    index = getPointCount();
    points.emplace_back (sampleOffset, value);
    return kResultOk;
}

//==============================================================================
int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return static_cast<int32> (numUsed);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || static_cast<size_t> (index) >= numUsed)
        return nullptr;

    return queues[static_cast<size_t> (index)];
}

void ParameterChanges::reserve (size_t numParameters)
{
    while (queues.size() < numParameters)
        queues.push_back (owned (new ParameterValueQueue()));
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < numUsed; ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return queues[i];
        }
    }

    if (numUsed == queues.size())
        queues.push_back (owned (new ParameterValueQueue()));

    auto& queue = queues[numUsed];
    queue->reset (id);
    index = static_cast<int32> (numUsed++);
    return queue;
}

} // namespace quarn::vst3host
