#pragma once

#include "vstpreset/PresetFile.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quarn::vstpreset
{

/** One row of a preset table: the preset's meta-information and its parameter values, each as
    the parameter's ID and the value's text in the parameter's own units.
*/
struct PresetTableRow
{
    PresetInfo info;
    std::vector<std::pair<std::string, std::string>> values;
};

/** Reads a tab-separated preset table: a header row of `name`, `category`, `character` and then
    parameter IDs, and one row per preset with as many fields. Throws std::runtime_error naming
    the line that does not fit, and for a name that appears twice.
*/
std::vector<PresetTableRow> readPresetTable (const std::filesystem::path& table);

} // namespace quarn::vstpreset
