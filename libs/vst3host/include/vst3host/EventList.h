#pragma once

#include "vst3host/ComObject.h"

#include <pluginterfaces/vst/ivstevents.h>

#include <vector>

namespace quarn::vst3host
{

/** An IEventList backed by a vector that keeps its capacity between blocks. */
class EventList final : public ComObject<Steinberg::Vst::IEventList>
{
public:
    explicit EventList (size_t initialCapacity = 1024);

    void clear() noexcept  { events.clear(); }

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

private:
    std::vector<Steinberg::Vst::Event> events;
};

} // namespace quarn::vst3host
