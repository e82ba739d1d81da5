#pragma once

#include "vst3host/HostApplication.h"
#include "vst3host/SharedLibrary.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::vst3host
{

/** What the factory reports about its vendor (PFactoryInfo). */
struct FactoryInfo
{
    std::string vendor, url, email;
    Steinberg::int32 flags = 0;
};

/** What the factory reports about one class. The fields that only
    PClassInfo2 and PClassInfoW carry are empty when the factory is a
    plain IPluginFactory.
*/
struct ClassInfo
{
    std::array<std::uint8_t, 16> cid {};
    Steinberg::int32 cardinality = 0;
    std::string category, name;
    Steinberg::uint32 classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
};

/** A loaded VST3 module and its plug-in factory.

    The factory receives the module's HostApplication as its host context.
    Everything created from the module must be released before it is
    destroyed; members are declared so that the factory goes before the
    binary is unloaded.
*/
class Module
{
public:
    /** Loads a `.vst3` bundle folder or a plug-in binary; throws HostError. */
    explicit Module (const std::filesystem::path& bundleOrBinary);

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    const std::filesystem::path& getBinaryPath() const noexcept              { return binaryPath; }
    Steinberg::IPluginFactory* getFactory() const noexcept                   { return factory; }
    Steinberg::IPluginFactory2* getFactory2() const noexcept                 { return factory2; }
    Steinberg::IPluginFactory3* getFactory3() const noexcept                 { return factory3; }
    HostApplication* getHostApplication() const noexcept                     { return hostApplication; }

    /** Calls the module's GetPluginFactory again and returns what it gives. */
    Steinberg::IPtr<Steinberg::IPluginFactory> requestFactory() const;

    FactoryInfo getFactoryInfo() const;

    /** Class infos through getClassInfo2 when available, else getClassInfo. */
    std::vector<ClassInfo> getClassInfos() const;

    /** Class infos through getClassInfoUnicode; throws if there is no IPluginFactory3. */
    std::vector<ClassInfo> getClassInfosUnicode() const;

    /** The first class of the given category; throws HostError if there is none. */
    ClassInfo findClass (const std::string& category) const;

private:
    const std::filesystem::path binaryPath;
    const SharedLibrary library;
    Steinberg::IPtr<HostApplication> hostApplication;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2;
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3;
};

} // namespace quarn::vst3host
