#pragma once

#include "vst3host/ComObject.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <string>

namespace quarn::vst3host
{

/** The host context handed to the factory, the component and the controller.

    It only reports a name: component and controller are connected directly,
    so the plug-in never needs host-created messages.
*/
class HostApplication final : public ComObject<Steinberg::Vst::IHostApplication>
{
public:
    explicit HostApplication (std::string hostName = "Quarn VST3 Host");

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

private:
    const std::string name;
};

} // namespace quarn::vst3host
