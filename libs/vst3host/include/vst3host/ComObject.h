#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace quarn::vst3host
{

/** Reference counting and interface lookup for a host-side object that
    implements a single VST3 interface.

    Instances are created with `Steinberg::owned (new Derived (...))` and
    deleted when the last reference, host's or plug-in's, is released.
*/
template <typename Interface>
class ComObject : public Interface
{
public:
    ComObject() = default;
    virtual ~ComObject() = default;

    ComObject (const ComObject&) = delete;
    ComObject& operator= (const ComObject&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;

        if (iidEqual (queriedIid, Interface::iid) || iidEqual (queriedIid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Interface*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override
    {
        return ++refCount;
    }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;

        if (remaining == 0)
            delete this;

        return remaining;
    }

private:
    std::atomic<Steinberg::uint32> refCount { 1 };
};

} // namespace quarn::vst3host
