#include "vstpreset/PresetTable.h"

#include "vstpreset/PresetMetaInfo.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quarn::vstpreset
{

namespace
{
    std::vector<std::string> splitFields (const std::string& line)
    {
        std::vector<std::string> fields;
        std::istringstream stream (line);

        for (std::string field; std::getline (stream, field, '\t');)
            fields.push_back (field);

        if (! line.empty() && line.back() == '\t')
            fields.emplace_back();

        return fields;
    }
}

std::vector<PresetTableRow> readPresetTable (const std::filesystem::path& table)
{
    std::ifstream stream (table);

    if (! stream)
        throw std::runtime_error ("cannot read " + table.string());

    const auto where = [&] (int lineNumber) { return table.string() + ":" + std::to_string (lineNumber) + ": "; };

    std::string line;
    std::getline (stream, line);
    const auto header = splitFields (line);

    if (header.size() < 6 || header[0] != "name" || header[1] != "category" || header[2] != "character"
        || header[3] != "instrument" || header[4] != "tags")
        throw std::runtime_error (where (1) + "the header must be name, category, character, instrument, tags and the parameter IDs");

    std::vector<PresetTableRow> rows;
    std::set<std::string> names;

    for (int lineNumber = 2; std::getline (stream, line); ++lineNumber)
    {
        if (line.empty())
            continue;

        const auto fields = splitFields (line);

        if (fields.size() != header.size())
            throw std::runtime_error (where (lineNumber) + std::to_string (fields.size()) + " fields, not "
                                      + std::to_string (header.size()) + " as in the header");

        PresetTableRow row;
        row.category = fields[1];
        row.description = fields[2];
        row.info = { fields[0], fields[3], fields[4] };

        if (row.info.name.empty() || ! names.insert (row.info.name).second)
            throw std::runtime_error (where (lineNumber) + "the name \"" + row.info.name + "\" is empty or taken");

        if (! isPredefinedInstrument (row.info.instrument))
            throw std::runtime_error (where (lineNumber) + "\"" + row.info.instrument + "\" is not one of the SDK's MusicalInstrument values");

        if (! isPredefinedCharacter (row.info.character))
            throw std::runtime_error (where (lineNumber) + "\"" + row.info.character + "\" is not made of the SDK's MusicalCharacter tags");

        for (size_t i = 5; i < header.size(); ++i)
            row.values.emplace_back (header[i], fields[i]);

        rows.push_back (std::move (row));
    }

    return rows;
}

} // namespace quarn::vstpreset
