#pragma once

#include <vst3host/Module.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quarn::moduleinfo
{

/** A class ID as the VST3 SDK writes it in module info: 32 upper-case hexadecimal digits. On
    Windows, where class IDs are stored in the COM (GUID) layout, the first three fields are read
    as little-endian numbers, so the text reads the same as on other platforms; elsewhere the
    bytes are written in order.
*/
std::string toCidText (const std::array<std::uint8_t, 16>& cid);

/** The module info of a module loaded from a bundle: its name (the bundle's file name without
    extension), the given version, and the factory's vendor record and classes as the factory
    reports them, with the Unicode class records where the factory offers them, and with the
    editor snapshots that the bundle holds for each class.
*/
nlohmann::ordered_json describeModule (const vst3host::Module& module, const std::filesystem::path& bundle,
                                       const std::string& version);

} // namespace quarn::moduleinfo
