#include "ModuleInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

    /** The class's pictures of its editor among the bundle's snapshots, as the SDK names them:
        <CID>_snapshot.png at scale 1 and <CID>_snapshot_<SCALE>x.png at other scales, each with its
        scale factor and its path inside the bundle, in order of scale.
    */
    nlohmann::ordered_json findSnapshots (const std::filesystem::path& bundle, const std::string& cid)
    {
        const auto folder = std::filesystem::path ("Contents") / "Resources" / "Snapshots";
        const auto prefix = cid + "_snapshot";
        std::vector<std::pair<double, std::string>> snapshots;

        if (std::filesystem::is_directory (bundle / folder))
        {
            for (const auto& file : std::filesystem::directory_iterator (bundle / folder))
            {
                const auto name = file.path().filename().string();

                if (name == prefix + ".png")
                {
                    snapshots.emplace_back (1.0, name);
                }
                else if (name.rfind (prefix + "_", 0) == 0 && name.size() > prefix.size() + 6
                         && name.compare (name.size() - 5, 5, "x.png") == 0)
                {
                    const auto scaleText = name.substr (prefix.size() + 1, name.size() - prefix.size() - 6);
                    char* end = nullptr;
                    const auto scale = std::strtod (scaleText.c_str(), &end);

                    if (end != scaleText.c_str() && *end == 0 && scale > 0.0)
                        snapshots.emplace_back (scale, name);
                }
            }
        }

        std::sort (snapshots.begin(), snapshots.end());
        auto list = nlohmann::ordered_json::array();

        for (const auto& [scale, name] : snapshots)
            list.push_back ({ { "Scale Factor", scale }, { "Path", (folder / name).generic_string() } });

        return list;
    }

    nlohmann::ordered_json describeClass (const vst3host::ClassInfo& info, const std::filesystem::path& bundle)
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

        // Pictures of the editor that a host may show before loading.
        entry["Snapshots"] = findSnapshots (bundle, toCidText (info.cid));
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

nlohmann::ordered_json describeModule (const vst3host::Module& module, const std::filesystem::path& bundle,
                                       const std::string& version)
{
    using Steinberg::PFactoryInfo;
    const auto factory = module.getFactoryInfo();

    nlohmann::ordered_json info;
    info["Name"] = bundle.stem().string();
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
        info["Classes"].push_back (describeClass (entry, bundle));

    return info;
}

} // namespace quarn::moduleinfo
