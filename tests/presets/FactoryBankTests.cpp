// The factory presets as a host finds them: the files the build wrote from presets/factory.tsv,
// each loaded into the built bundle through the VST3 interfaces as a host loads a preset.

#include <vstpreset/PresetHost.h>
#include <vstpreset/PresetMetaInfo.h>
#include <vstpreset/PresetTable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace quarn;
namespace fs = std::filesystem;

namespace
{
    const auto table = vstpreset::readPresetTable (QUARN_PRESET_TABLE);

    vstpreset::Bytes readFile (const fs::path& path)
    {
        std::ifstream stream (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    }

    double toNumber (const std::string& text)
    {
        return std::stod (text);
    }

    /** A row's value of one parameter, as a number. */
    double valueOf (const vstpreset::PresetTableRow& row, const std::string& id)
    {
        for (const auto& [parameterId, text] : row.values)
            if (parameterId == id)
                return toNumber (text);

        throw std::runtime_error (row.info.name + " has no value for " + id);
    }

    bool isIn (const vstpreset::PresetTableRow& row, const std::string& category)
    {
        return row.category == "Synth|" + category;
    }
}

class FactoryBank  : public ::testing::Test
{
protected:
    static void SetUpTestSuite()        { module = new vst3host::Module (QUARN_BUNDLE_PATH); }
    static void TearDownTestSuite()     { delete module; module = nullptr; }

    static inline vst3host::Module* module = nullptr;
};

TEST_F (FactoryBank, FolderHoldsExactlyTheTablesPresets)
{
    std::set<std::string> expected, found;

    for (const auto& row : table)
        expected.insert (vstpreset::toPresetFileName (row.info.name));

    for (const auto& file : fs::directory_iterator (QUARN_PRESETS_DIR))
        found.insert (file.path().filename().string());

    EXPECT_EQ (found, expected);
    EXPECT_GE (table.size(), 16u);
}

TEST_F (FactoryBank, EveryPresetLoadsAndReadsBackItsTablesValues)
{
    const auto classId = vstpreset::getProcessorClassId (*module);

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.info.name);
        const auto reading = vstpreset::readPreset (readFile (fs::path (QUARN_PRESETS_DIR) / vstpreset::toPresetFileName (row.info.name)));
        ASSERT_TRUE (reading.preset) << reading.problem;

        const auto& preset = *reading.preset;
        EXPECT_EQ (preset.classId, classId);
        EXPECT_EQ (preset.info.name, row.info.name);
        EXPECT_EQ (preset.info.instrument, row.info.instrument);
        EXPECT_EQ (preset.info.character, row.info.character);

        // A host's preset browser filters by the SDK's predefined values: the file holds those,
        // not the table's simple category and sentence.
        EXPECT_TRUE (vstpreset::isPredefinedInstrument (preset.info.instrument)) << preset.info.instrument;
        EXPECT_TRUE (vstpreset::isPredefinedCharacter (preset.info.character)) << preset.info.character;
        EXPECT_NE (preset.info.instrument, row.category);
        EXPECT_NE (preset.info.character, row.description);
        EXPECT_TRUE (preset.controllerState);

        // A fresh instance, loaded as a host loads the file, shows the table's values.
        vst3host::PluginInstance plugIn (*module);
        ASSERT_EQ (vstpreset::loadPreset (plugIn, preset), Steinberg::kResultOk);

        for (const auto& [id, text] : row.values)
            EXPECT_EQ (toNumber (vstpreset::getValueText (plugIn, id)), toNumber (text)) << id;

        // The component gives back the state it was given.
        EXPECT_EQ (plugIn.getState(), preset.componentState);
    }
}

TEST_F (FactoryBank, CoversWhatTheInstrumentCanDo)
{
    const vst3host::PluginInstance fresh (*module);
    std::map<std::string, int> kinds;

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.info.name);
        EXPECT_FALSE (row.description.empty());
        EXPECT_EQ (row.category.rfind ("Synth|", 0), 0u);

        auto isInit = true;

        for (const auto& [id, text] : row.values)
            isInit = isInit && toNumber (vstpreset::getValueText (fresh, id)) == toNumber (text);

        const auto value = [&] (const char* id) { return valueOf (row, id); };

        kinds["init"] += isInit ? 1 : 0;
        kinds["lead"] += isIn (row, "Lead") ? 1 : 0;
        kinds["bass"] += isIn (row, "Bass") ? 1 : 0;
        kinds["long pad"] += isIn (row, "Pad") && value ("attack") >= 0.5 && value ("release") >= 2.0 && value ("space") >= 0.6 ? 1 : 0;
        kinds["short pluck or keys"] += (isIn (row, "Pluck") || isIn (row, "Keys")) && value ("release") <= 0.5 ? 1 : 0;
        kinds["square stack"] += value ("shape") >= 0.9 && value ("unison") >= 8 ? 1 : 0;
        kinds["soft sine"] += value ("tone") <= 20 && value ("dirt") <= 0.2 ? 1 : 0;
        kinds["driven"] += value ("dirt") >= 0.5 ? 1 : 0;
        kinds["texture"] += isIn (row, "FX") ? 1 : 0;
    }

    for (const auto& [kind, count] : kinds)
        EXPECT_GE (count, kind == "init" || kind == "texture" || kind == "square stack" ? 1 : 2) << kind;

    EXPECT_EQ (kinds["init"], 1);
}

TEST_F (FactoryBank, NoTwoPresetsAreNearCopies)
{
    // How far two presets lie apart: the summed distance of their values as the host sees them
    // (normalised) over the eight parameters that shape the sound; master only balances levels.
    const vst3host::PluginInstance plugIn (*module);
    std::vector<std::vector<double>> positions;

    for (const auto& row : table)
    {
        std::vector<double> position;

        for (const auto& [id, text] : row.values)
            if (id != "master")
                position.push_back (vstpreset::toParameterChange (plugIn, id, text).value);

        positions.push_back (position);
    }

    for (size_t a = 0; a < table.size(); ++a)
    {
        for (size_t b = a + 1; b < table.size(); ++b)
        {
            double distance = 0.0;

            for (size_t i = 0; i < positions[a].size(); ++i)
                distance += std::abs (positions[a][i] - positions[b][i]);

            EXPECT_GE (distance, 0.5) << table[a].info.name << " and " << table[b].info.name;
        }
    }
}
