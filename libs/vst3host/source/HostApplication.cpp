#include "vst3host/HostApplication.h"

#include "vst3host/StringConversion.h"

namespace quarn::vst3host
{

using namespace Steinberg;

HostApplication::HostApplication (std::string hostName)
    : name (std::move (hostName))
{
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 result)
{
    toString128 (name, result);
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

} // namespace quarn::vst3host
