#pragma once

#include "vst3host/ComObject.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <utility>
#include <vector>

namespace quarn::vst3host
{

/** The points of one parameter within one block. */
class ParameterValueQueue final : public ComObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParameterValueQueue (size_t initialCapacity = 64);

    void reset (Steinberg::Vst::ParamID newId) noexcept;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

private:
    Steinberg::Vst::ParamID id = 0;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** An IParameterChanges that reuses its queues from block to block. */
class ParameterChanges final : public ComObject<Steinberg::Vst::IParameterChanges>
{
public:
    void clear() noexcept  { numUsed = 0; }

    /** Creates queues for this many parameters now, so that a block with changes of no more
        parameters than that allocates nothing (on a real-time thread).
    */
    void reserve (size_t numParameters);

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

private:
    std::vector<Steinberg::IPtr<ParameterValueQueue>> queues;
    size_t numUsed = 0;
};

} // namespace quarn::vst3host
