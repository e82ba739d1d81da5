// The standalone app's preset files: what it saves loads in the built VST3 bundle as the same
// state, every factory preset the build wrote loads into its processor with the bank's values,
// and files it cannot load are refused with the processor left as it was.

#include "PresetFiles.h"

#include <vstpreset/PresetHost.h>
#include <vstpreset/PresetTable.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace quarn;
namespace fs = std::filesystem;

namespace
{
    vstpreset::Bytes readFile (const fs::path& path)
    {
        std::ifstream stream (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    }

    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    /** Every parameter away from its default, as a user would leave them. */
    void moveEveryParameter (juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.83f : 0.17f);
    }
}

class StandalonePresets  : public ::testing::Test
{
protected:
    static void SetUpTestSuite()        { module = new vst3host::Module (QUARN_BUNDLE_PATH); }
    static void TearDownTestSuite()     { delete module; module = nullptr; }

    static inline vst3host::Module* module = nullptr;
    juce::ScopedJuceInitialiser_GUI framework;
};

TEST_F (StandalonePresets, AFileTheAppSavesLoadsInTheBundleAsTheSameSettings)
{
    const auto classId = vstpreset::getProcessorClassId (*module);

    QuarnAudioProcessor processor;
    moveEveryParameter (processor);
    const auto file = standalone::savePreset (processor, classId, "My Sound");

    const auto reading = vstpreset::readPreset (file);
    ASSERT_TRUE (reading.preset) << reading.problem;
    EXPECT_EQ (reading.preset->info.name, "My Sound");

    vst3host::PluginInstance plugIn (*module);
    ASSERT_EQ (vstpreset::loadPreset (plugIn, *reading.preset), Steinberg::kResultOk);

    // The bundle gives back as its state the very bytes the app wrote as the component's.
    EXPECT_EQ (plugIn.getState(), reading.preset->componentState);

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID.toStdString();
        EXPECT_EQ (vstpreset::getValueText (plugIn, id), parameter->getCurrentValueAsText().toStdString()) << id;
    }
}

TEST_F (StandalonePresets, EveryFactoryPresetLoadsWithTheBanksValues)
{
    const auto classId = vstpreset::getProcessorClassId (*module);
    const auto table = vstpreset::readPresetTable (QUARN_PRESET_TABLE);
    ASSERT_GE (table.size(), 16u);

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.info.name);
        const auto file = readFile (fs::path (QUARN_PRESETS_DIR) / vstpreset::toPresetFileName (row.info.name));

        QuarnAudioProcessor processor;
        moveEveryParameter (processor);
        ASSERT_EQ (standalone::loadPreset (processor, file, classId), juce::String());

        for (const auto& [id, text] : row.values)
            EXPECT_NEAR (processor.treeState.getRawParameterValue (id)->load(), std::stod (text), 1.0e-5) << id;

        // What the app would save of it is the component state the plug-in wrote into the file.
        EXPECT_EQ (standalone::getComponentState (processor), vstpreset::readPreset (file).preset->componentState);
    }
}

TEST_F (StandalonePresets, RefusesFilesItCannotLoadAndChangesNothing)
{
    const auto classId = vstpreset::getProcessorClassId (*module);
    const auto good = readFile (fs::path (QUARN_PRESETS_DIR) / "Wide Lead.vstpreset");
    const auto goodPreset = *vstpreset::readPreset (good).preset;

    const auto withComponentState = [&] (std::function<void (vstpreset::Bytes&)> change)
    {
        auto preset = goodPreset;
        change (preset.componentState);
        return vstpreset::writePreset (preset, false);
    };

    auto otherPlugIn = goodPreset;
    otherPlugIn.classId = "00000000000000000000000000000001";

    const std::vector<std::pair<const char*, vstpreset::Bytes>> cases {
        { "empty", {} },
        { "not a preset", vstpreset::Bytes (good.size(), 0x5a) },
        { "cut off", vstpreset::Bytes (good.begin(), good.begin() + 30) },
        { "another plug-in's", vstpreset::writePreset (otherPlugIn, false) },
        { "a trailer claiming more than the state holds", withComponentState ([] (vstpreset::Bytes& state)
          {
              const auto sizeField = state.size() - 15 - 8;
              state[sizeField + 4] = 0x10;
          }) },
        { "a state the processor refuses", withComponentState ([] (vstpreset::Bytes& state)
          {
              std::fill (state.begin(), state.begin() + 16, (std::uint8_t) 0xff);
          }) },
        { "only a trailer", withComponentState ([] (vstpreset::Bytes& state)
          {
              state.erase (state.begin(), state.end() - 15 - 8 - 8 - 40);
          }) }
    };

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        QuarnAudioProcessor processor;
        moveEveryParameter (processor);
        const auto before = stateOf (processor);

        EXPECT_NE (standalone::loadPreset (processor, file, classId), juce::String());
        EXPECT_EQ (stateOf (processor), before);
    }

    // The good file itself loads, so each case fails by its own fault.
    QuarnAudioProcessor processor;
    EXPECT_EQ (standalone::loadPreset (processor, good, classId), juce::String());
}
