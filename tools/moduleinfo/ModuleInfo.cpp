#include "ModuleInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstdio>
#include <sstream>

namespace quarn::moduleinfo
{

namespace
{
    std::string toHex (std::uint32_t value, int digits)
    {
        char text[9] {};
        std::snprintf (text, sizeof (text), "%0*X", digits, static_cast<unsigned> (value));
        return text;
    }

#if COM_COMPATIBLE
    std::uint32_t littleEndian (const std::array<std::uint8_t, 16>& bytes, size_t first, size_t count)
    {
        std::uint32_t value = 0;

        for (size_t i = count; i-- > 0;)
            value = (value << 8) | bytes[first + i];

        return value;
    }
#endif

    // The sub-categories string holds its fields separated by '|'.
    nlohmann::ordered_json splitSubCategories (const std::string& text)
    {
        auto list = nlohmann::ordered_json::array();
        std::istringstream fields (text);

        for (std::string field; std::getline (fields, field, '|');)
            list.push_back (field);

        return list;
    }

    nlohmann::ordered_json describeClass (const vst3host::ClassInfo& info)
    {
        nlohmann::ordered_json entry;
        entry["CID"] = toCidText (info.cid);
        entry["Category"] = info.category;
        entry["Name"] = info.name;
        entry["Vendor"] = info.vendor;
        entry["Version"] = info.version;
        entry["SDKVersion"] = info.sdkVersion;

        // The SDK leaves the key out rather than list one empty sub-category.
        if (! info.subCategories.empty())
            entry["Sub Categories"] = splitSubCategories (info.subCategories);

        entry["Class Flags"] = info.classFlags;
        entry["Cardinality"] = info.cardinality;

        // Pictures of the editor that a host may show before loading; the bundle has none.
        entry["Snapshots"] = nlohmann::ordered_json::array();
        return entry;
    }
}

std::string toCidText (const std::array<std::uint8_t, 16>& cid)
{
    std::string text;
    size_t next = 0;

#if COM_COMPATIBLE
    text = toHex (littleEndian (cid, 0, 4), 8) + toHex (littleEndian (cid, 4, 2), 4)
         + toHex (littleEndian (cid, 6, 2), 4);
    next = 8;
#endif

    for (; next < cid.size(); ++next)
        text += toHex (cid[next], 2);

    return text;
}

nlohmann::ordered_json describeModule (const vst3host::Module& module, const std::string& name,
                                       const std::string& version)
{
    using Steinberg::PFactoryInfo;
    const auto factory = module.getFactoryInfo();

    nlohmann::ordered_json info;
    info["Name"] = name;
    info["Version"] = version;
    info["Factory Info"] = {
        { "Vendor", factory.vendor },
        { "URL", factory.url },
        { "E-Mail", factory.email },
        { "Flags", {
            { "Unicode", (factory.flags & PFactoryInfo::kUnicode) != 0 },
            { "Classes Discardable", (factory.flags & PFactoryInfo::kClassesDiscardable) != 0 },
            { "Component Non Discardable", (factory.flags & PFactoryInfo::kComponentNonDiscardable) != 0 } } }
    };

    const auto classes = module.getFactory3() != nullptr ? module.getClassInfosUnicode()
                                                         : module.getClassInfos();
    info["Classes"] = nlohmann::ordered_json::array();

    for (const auto& entry : classes)
        info["Classes"].push_back (describeClass (entry));

    return info;
}

} // namespace quarn::moduleinfo
