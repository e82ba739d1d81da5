// quarn-render's presets, run as a user runs the tool: loading the factory presets the build
// wrote, by file and by name, saving presets, and refusing files that are not Quarn presets.

#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>
#include <vstpreset/PresetHost.h>
#include <vstpreset/PresetTable.h>

#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    /** quarn-render with the given arguments and home folder, on the bundle built with it. */
    ToolRun render (const juce::StringArray& arguments, const juce::File& home)
    {
        juce::StringArray command { "env", "HOME=" + home.getFullPathName(), QUARN_RENDER, "--bundle", QUARN_BUNDLE };
        command.addArray (arguments);
        return runTool (command);
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    quarn::vstpreset::Preset readPresetFile (const juce::File& file)
    {
        const auto bytes = readBytes (file);
        const auto* begin = static_cast<const std::uint8_t*> (bytes.getData());
        const auto reading = quarn::vstpreset::readPreset ({ begin, begin + bytes.getSize() });

        if (! reading.preset)
            throw std::runtime_error (file.getFullPathName().toStdString() + ": " + reading.problem);

        return *reading.preset;
    }

    juce::File factoryPreset (const char* name)
    {
        return juce::File (QUARN_PRESETS_DIR).getChildFile (juce::String (name) + ".vstpreset");
    }

    double toDecibels (double gain)
    {
        return 20.0 * std::log10 (gain);
    }

}

class PresetTool  : public ::testing::Test
{
protected:
    void SetUp() override       { ASSERT_TRUE (directory.getChildFile ("home").createDirectory()); }
    void TearDown() override    { directory.deleteRecursively(); }

    juce::File file (const juce::String& name) const    { return directory.getChildFile (name); }
    juce::String path (const juce::String& name) const  { return file (name).getFullPathName(); }
    juce::File home() const                             { return file ("home"); }

    ToolRun render (const juce::StringArray& arguments) const  { return ::render (arguments, home()); }

    const juce::File directory = juce::File::createTempFile ("quarn-preset-test");
};

TEST_F (PresetTool, EveryFactoryPresetPlaysTheDemoPhraseAtOneLevel)
{
    // The level of the phrase itself, to its last note-off: the tails differ by design.
    juce::MidiFile midi;
    juce::FileInputStream stream (juce::File (QUARN_DEMO_MIDI));
    ASSERT_TRUE (midi.readFrom (stream));
    midi.convertTimestampTicksToSeconds();
    const auto phraseSamples = juce::roundToInt (midi.getLastTimestamp() * 48000.0);
    ASSERT_GT (phraseSamples, 48000 * 10);

    double loudest = -1000.0, quietest = 1000.0;
    juce::String loudestName, quietestName;

    for (const auto& row : quarn::vstpreset::readPresetTable (QUARN_PRESET_TABLE))
    {
        const juce::String name (row.info.name);
        SCOPED_TRACE (name);

        const auto result = render ({ QUARN_DEMO_MIDI, "-o", path ("out.wav"), "--bits", "32", "--preset", factoryPreset (row.info.name.c_str()).getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto audio = readWav (file ("out.wav"));
        ASSERT_GE (audio.getNumSamples(), phraseSamples);

        const auto rms = toDecibels (std::hypot (audio.getRMSLevel (0, 0, phraseSamples), audio.getRMSLevel (1, 0, phraseSamples)) / std::sqrt (2.0));
        const auto peak = toDecibels (audio.getMagnitude (0, audio.getNumSamples()));

        EXPECT_GT (rms, -30.0) << "nearly silent";
        EXPECT_LE (peak, -0.5) << "too loud at its peak";

        if (rms > loudest)
            std::tie (loudest, loudestName) = std::tie (rms, name);

        if (rms < quietest)
            std::tie (quietest, quietestName) = std::tie (rms, name);
    }

    EXPECT_LE (loudest - quietest, 6.0) << loudestName << " is " << loudest << " dBFS RMS, " << quietestName << " " << quietest;
}

TEST_F (PresetTool, SavedPresetLoadsBackToTheSameState)
{
    const auto saved = render ({ "--preset", factoryPreset ("Wide Lead").getFullPathName(), "--set", "space=0.9", "--set", "unison=17",
                                 "--save-preset", path ("mine.vstpreset"), "--preset-name", "My Lead" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto again = render ({ "--preset", path ("mine.vstpreset"), "--save-preset", path ("again.vstpreset"), "--preset-name", "My Lead" });
    ASSERT_EQ (again.exitCode, 0) << again.output;

    EXPECT_EQ (readBytes (file ("mine.vstpreset")), readBytes (file ("again.vstpreset")));

    // The saved state is the one a host gets by loading the factory preset and setting the two
    // values: the settings come after the preset.
    const auto mine = readPresetFile (file ("mine.vstpreset"));
    EXPECT_EQ (mine.info.name, "My Lead");

    const quarn::vst3host::Module module (QUARN_BUNDLE);
    quarn::vst3host::PluginInstance plugIn (module);
    ASSERT_EQ (quarn::vstpreset::loadPreset (plugIn, readPresetFile (factoryPreset ("Wide Lead"))), Steinberg::kResultOk);
    quarn::vstpreset::applyParameterChanges (plugIn, { quarn::vstpreset::toParameterChange (plugIn, "space", "0.9"),
                                                       quarn::vstpreset::toParameterChange (plugIn, "unison", "17") });
    EXPECT_EQ (mine.componentState, plugIn.getState());
    EXPECT_NE (mine.componentState, readPresetFile (factoryPreset ("Wide Lead")).componentState);

    // Without a name the file's name is the preset's.
    ASSERT_EQ (render ({ "--save-preset", path ("Plain Init.vstpreset") }).exitCode, 0);
    EXPECT_EQ (readPresetFile (file ("Plain Init.vstpreset")).info.name, "Plain Init");
    EXPECT_EQ (readPresetFile (file ("Plain Init.vstpreset")).componentState, readPresetFile (factoryPreset ("Init")).componentState);
}

// A preset or a state given to the tool is in force from the first sample, as the same values
// given with --set are: the renders are the same bytes (at spread 0, where no note's detuning is
// random). The reverb used to glide to the preset's `space` over its first 10 ms.
TEST_F (PresetTool, RendersFromAPresetOrAStateAsFromItsValues)
{
    const auto saved = render ({ QUARN_DEMO_MIDI, "-o", path ("values.wav"), "--set", "spread=0", "--set", "space=0.7",
                                 "--set", "shape=0.4", "--save-preset", path ("rt.vstpreset") });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto state = readPresetFile (file ("rt.vstpreset")).componentState;
    ASSERT_TRUE (file ("rt.state").replaceWithData (state.data(), state.size()));

    for (const auto& [option, name] : { std::pair { "--preset", "rt.vstpreset" }, std::pair { "--state", "rt.state" } })
    {
        SCOPED_TRACE (option);
        const auto rendered = render ({ QUARN_DEMO_MIDI, "-o", path ("loaded.wav"), option, path (name) });
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
        EXPECT_TRUE (readBytes (file ("loaded.wav")) == readBytes (file ("values.wav")));
    }
}

TEST_F (PresetTool, FindsInstalledPresetsByName)
{
    const auto folder = home().getChildFile (".vst3/presets/Osterin/Quarn");
    ASSERT_TRUE (folder.getChildFile ("Leads").createDirectory());
    ASSERT_TRUE (factoryPreset ("Wide Lead").copyFileTo (folder.getChildFile ("Leads/Wide Lead.vstpreset")));
    ASSERT_TRUE (factoryPreset ("Sub Bass").copyFileTo (folder.getChildFile ("Deep.vstpreset")));
    ASSERT_TRUE (folder.getChildFile ("notes.vstpreset").replaceWithText ("not a preset"));

    // Listed by the names their files carry, with their instrument categories; what is not a preset is left out.
    const auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (list.output.contains ("Sub Bass\tBass|Synth Bass\t" + folder.getChildFile ("Deep.vstpreset").getFullPathName() + "\n")) << list.output;
    EXPECT_TRUE (list.output.contains ("Wide Lead\tSynth Lead|Analog\t" + folder.getChildFile ("Leads/Wide Lead.vstpreset").getFullPathName() + "\n")) << list.output;
    EXPECT_FALSE (list.output.contains ("notes")) << list.output;

    // A name, in any case, or a file's name, loads the preset found.
    for (const auto* name : { "wide lead", "Deep" })
    {
        SCOPED_TRACE (name);
        const auto result = render ({ "--preset", name, "--save-preset", path ("found.vstpreset") });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto expected = juce::String (name) == "Deep" ? "Sub Bass" : "Wide Lead";
        EXPECT_EQ (readPresetFile (file ("found.vstpreset")).componentState, readPresetFile (factoryPreset (expected)).componentState);
    }
}

//==============================================================================
class PresetToolBadInput  : public PresetTool,
                            public ::testing::WithParamInterface<BadToolInput>
{
};

namespace
{
    /** The Init preset's bytes, changed, as a file in the folder. */
    juce::File changedInit (const juce::File& folder, const std::function<void (juce::MemoryBlock&)>& change)
    {
        auto bytes = readBytes (factoryPreset ("Init"));
        change (bytes);
        const auto target = folder.getChildFile ("bad.vstpreset");
        target.replaceWithData (bytes.getData(), bytes.getSize());
        return target;
    }

    void putInt64 (juce::MemoryBlock& bytes, size_t offset, juce::uint64 value)
    {
        for (size_t i = 0; i < 8; ++i)
            bytes[offset + i] = (char) (value >> (8 * i));
    }

    juce::uint64 getInt64 (const juce::MemoryBlock& bytes, size_t offset)
    {
        juce::uint64 value = 0;

        for (size_t i = 0; i < 8; ++i)
            value |= (juce::uint64) (juce::uint8) bytes[offset + i] << (8 * i);

        return value;
    }

    /** The offset of the first chunk-list entry: Comp. */
    size_t firstEntry (const juce::MemoryBlock& bytes)
    {
        return (size_t) getInt64 (bytes, 40) + 8;
    }

    /** A render of the demo phrase that also saves a preset, loading the given one. */
    juce::StringArray withPreset (const juce::File& folder, const juce::String& preset)
    {
        return { QUARN_DEMO_MIDI, "-o", folder.getChildFile ("out.wav").getFullPathName(),
                 "--save-preset", folder.getChildFile ("saved.vstpreset").getFullPathName(), "--preset", preset };
    }

    juce::StringArray withChangedInit (const juce::File& folder, const std::function<void (juce::MemoryBlock&)>& change)
    {
        return withPreset (folder, changedInit (folder, change).getFullPathName());
    }

    const BadToolInput badPresetInputs[] =
    {
        { "WrongMagic", [] (const juce::File& f) { return withChangedInit (f, [] (auto& b) { b[0] = 'X'; }); }, 7,
          "bad.vstpreset is not a Quarn preset: it does not begin with \"VST3\"" },
        { "UnknownVersion", [] (const juce::File& f) { return withChangedInit (f, [] (auto& b) { b[4] = 0; }); }, 7, "format version 0 is unknown" },
        { "AnotherPlugInsClassId", [] (const juce::File& f)
          {
              return withChangedInit (f, [] (auto& b) { b.copyFrom ("0123456789ABCDEF0123456789ABCDEF", 8, 32); });
          }, 7, "it belongs to another plug-in (class ID 0123456789ABCDEF0123456789ABCDEF, not ABCDEF019182FAEB4F7374725175726E)" },
        { "ChunkListOutsideTheFile", [] (const juce::File& f)
          {
              return withChangedInit (f, [] (auto& b) { putInt64 (b, 40, b.getSize() + 100); });
          }, 7, "its chunk list at offset" },
        { "ChunkListOffsetOverflows", [] (const juce::File& f)
          {
              return withChangedInit (f, [] (auto& b) { putInt64 (b, 40, ~(juce::uint64) 0 - 2); });
          }, 7, "lies outside the file" },
        { "ChunkOutsideTheFile", [] (const juce::File& f)
          {
              return withChangedInit (f, [] (auto& b) { putInt64 (b, firstEntry (b) + 4, b.getSize()); putInt64 (b, firstEntry (b) + 12, 1); });
          }, 7, "its chunk \"Comp\"" },
        { "ChunkSizeOverflows", [] (const juce::File& f)
          {
              return withChangedInit (f, [] (auto& b) { putInt64 (b, firstEntry (b) + 12, ~(juce::uint64) 0 - 40); });
          }, 7, "its chunk \"Comp\"" },
        { "NoComponentState", [] (const juce::File& f)
          {
              return withChangedInit (f, [] (auto& b) { b.copyFrom ("Prog", firstEntry (b), 4); });
          }, 7, "it holds no component state" },
        { "Truncated", [] (const juce::File& f) { return withChangedInit (f, [] (auto& b) { b.setSize (b.getSize() - 5); }); }, 7, "more than the file holds" },
        { "TruncatedInTheHeader", [] (const juce::File& f) { return withChangedInit (f, [] (auto& b) { b.setSize (30); }); }, 7, "ends inside its header" },
        { "Empty", [] (const juce::File& f)
          {
              f.getChildFile ("empty.vstpreset").create();
              return withPreset (f, f.getChildFile ("empty.vstpreset").getFullPathName());
          }, 7, "empty.vstpreset is not a Quarn preset: the file is empty" },
        { "Folder", [] (const juce::File& f)
          {
              f.getChildFile ("sounds").createDirectory();
              return withPreset (f, f.getChildFile ("sounds").getFullPathName());
          }, 7, "sounds is a folder" },
        { "Missing", [] (const juce::File& f) { return withPreset (f, f.getChildFile ("none.vstpreset").getFullPathName()); }, 7, "none.vstpreset does not exist" },
        { "NoPresetOfThatName", [] (const juce::File& f) { return withPreset (f, "Nonexistent Lead"); }, 7, "No preset named \"Nonexistent Lead\" is installed" },
        { "ComponentStateNotTaken", [] (const juce::File& f)
          {
              // A well-formed preset of Quarn's class ID whose Comp chunk is not Quarn's state.
              quarn::vstpreset::Preset preset { "ABCDEF019182FAEB4F7374725175726E", { 's', 'p', 'a', 'c', 'e', '=', '1' }, {}, { "Odd", {}, {} } };
              const auto bytes = quarn::vstpreset::writePreset (preset, false);
              const auto target = f.getChildFile ("odd.vstpreset");
              target.replaceWithData (bytes.data(), bytes.size());
              return withPreset (f, target.getFullPathName());
          }, 4, "odd.vstpreset is not a saved Quarn state: the plug-in did not take it" },
        { "PresetNameWithoutSavePreset", [] (const juce::File& f)
          {
              return juce::StringArray { QUARN_DEMO_MIDI, "-o", f.getChildFile ("out.wav").getFullPathName(), "--preset-name", "Lost" };
          }, 2, "--preset-name names the preset that --save-preset writes" },
        { "SavePresetOverTheWav", [] (const juce::File& f)
          {
              return juce::StringArray { QUARN_DEMO_MIDI, "-o", f.getChildFile ("out.wav").getFullPathName(),
                                         "--save-preset", f.getChildFile ("out.wav").getFullPathName() };
          }, 2, "cannot be written to the same file" },
        { "SavePresetIntoAMissingFolder", [] (const juce::File& f)
          {
              return juce::StringArray { "--save-preset", f.getChildFile ("missing/mine.vstpreset").getFullPathName() };
          }, 6, "missing/mine.vstpreset" },
    };
}

TEST_P (PresetToolBadInput, FailsWithItsMessageAndWritesNothing)
{
    expectRefusedLeavingNothing (GetParam(), directory, [this] (const auto& arguments) { return render (arguments); });
}

INSTANTIATE_TEST_SUITE_P (Cases, PresetToolBadInput, ::testing::ValuesIn (badPresetInputs),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
