#pragma once

#include "vstpreset/PresetFile.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quarn::vstpreset
{

/** One row of a preset table: the preset's simple category ("Synth|Lead") and its character in a
    sentence, as people read them; its meta-information as the file carries it; and its parameter
    values, each as the parameter's ID and the value's text in the parameter's own units.
*/
struct PresetTableRow
{
    std::string category, description;
    PresetInfo info;
    std::vector<std::pair<std::string, std::string>> values;
};

/** Reads a tab-separated preset table: a header row of `name`, `category`, `character` (the
    sentence), `instrument` (the file's MusicalInstrument), `tags` (its MusicalCharacter) and then
    parameter IDs, and one row per preset with as many fields. Throws std::runtime_error naming
    the line that does not fit, for a name that appears twice, and for an instrument or a tag
    that is not among the SDK's predefined values.
*/
std::vector<PresetTableRow> readPresetTable (const std::filesystem::path& table);

} // namespace quarn::vstpreset
