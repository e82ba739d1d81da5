#include "vst3host/Module.h"

#include "vst3host/HostError.h"
#include "vst3host/StringConversion.h"

#include <cstring>

namespace quarn::vst3host
{

using namespace Steinberg;

namespace
{
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

    template <size_t size>
    std::string fromFixed (const char8 (&text)[size])
    {
        return std::string (text, strnlen (text, size));
    }

    std::array<std::uint8_t, 16> toBytes (const TUID cid)
    {
        std::array<std::uint8_t, 16> bytes;
        std::memcpy (bytes.data(), cid, bytes.size());
        return bytes;
    }

    // The fields that every version of the class record holds, in the same form.
    template <typename Record>
    ClassInfo toBasicClassInfo (const Record& info)
    {
        ClassInfo result;
        result.cid = toBytes (info.cid);
        result.cardinality = info.cardinality;
        result.category = fromFixed (info.category);
        return result;
    }

    ClassInfo toClassInfo (const PClassInfo& info)
    {
        auto result = toBasicClassInfo (info);
        result.name = fromFixed (info.name);
        return result;
    }

    ClassInfo toClassInfo (const PClassInfo2& info)
    {
        auto result = toBasicClassInfo (info);
        result.name = fromFixed (info.name);
        result.classFlags = info.classFlags;
        result.subCategories = fromFixed (info.subCategories);
        result.vendor = fromFixed (info.vendor);
        result.version = fromFixed (info.version);
        result.sdkVersion = fromFixed (info.sdkVersion);
        return result;
    }

    ClassInfo toClassInfo (const PClassInfoW& info)
    {
        auto result = toBasicClassInfo (info);
        result.name = toUtf8 (info.name);
        result.classFlags = info.classFlags;
        result.subCategories = fromFixed (info.subCategories);
        result.vendor = toUtf8 (info.vendor);
        result.version = toUtf8 (info.version);
        result.sdkVersion = toUtf8 (info.sdkVersion);
        return result;
    }

    IPluginFactory* callGetPluginFactory (const SharedLibrary& library)
    {
        const auto getFactory = reinterpret_cast<GetFactoryFunction> (library.findFunction ("GetPluginFactory"));

        if (getFactory == nullptr)
            throw HostError ("Plug-in does not export GetPluginFactory");

        return getFactory();
    }
}

Module::Module (const std::filesystem::path& bundleOrBinary)
    : binaryPath (SharedLibrary::findBinaryInBundle (bundleOrBinary)),
      library (binaryPath),
      hostApplication (owned (new HostApplication())),
      factory (owned (callGetPluginFactory (library))),
      factory2 (factory),
      factory3 (factory)
{
    if (factory == nullptr)
        throw HostError ("GetPluginFactory returned no factory");

    if (factory3 != nullptr)
        factory3->setHostContext (hostApplication);
}

IPtr<IPluginFactory> Module::requestFactory() const
{
    return owned (callGetPluginFactory (library));
}

FactoryInfo Module::getFactoryInfo() const
{
    PFactoryInfo info {};

    if (factory->getFactoryInfo (&info) != kResultOk)
        throw HostError ("getFactoryInfo failed");

    return { fromFixed (info.vendor), fromFixed (info.url), fromFixed (info.email), info.flags };
}

std::vector<ClassInfo> Module::getClassInfos() const
{
    std::vector<ClassInfo> result;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        if (factory2 != nullptr)
        {
            PClassInfo2 info {};

            if (factory2->getClassInfo2 (i, &info) != kResultOk)
                throw HostError ("getClassInfo2 failed for class " + std::to_string (i));

            result.push_back (toClassInfo (info));
        }
        else
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) != kResultOk)
                throw HostError ("getClassInfo failed for class " + std::to_string (i));

            result.push_back (toClassInfo (info));
        }
    }

    return result;
}

std::vector<ClassInfo> Module::getClassInfosUnicode() const
{
    if (factory3 == nullptr)
        throw HostError ("Factory does not implement IPluginFactory3");

    std::vector<ClassInfo> result;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfoW info {};

        if (factory3->getClassInfoUnicode (i, &info) != kResultOk)
            throw HostError ("getClassInfoUnicode failed for class " + std::to_string (i));

        result.push_back (toClassInfo (info));
    }

    return result;
}

ClassInfo Module::findClass (const std::string& category) const
{
    for (auto& info : getClassInfos())
        if (info.category == category)
            return info;

    throw HostError ("Plug-in has no class of category \"" + category + "\"");
}

} // namespace quarn::vst3host
