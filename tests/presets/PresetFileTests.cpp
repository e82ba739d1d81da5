// The .vstpreset reader and writer on their own: the layout they share with Steinberg's preset
// files, and every kind of file that is not a preset they can read, made from one good file.

#include <vstpreset/PresetFile.h>
#include <vstpreset/PresetMetaInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

using namespace quarn::vstpreset;

namespace
{
    const std::string classId = "ABCDEF019182FAEB4F7374725175726E";

    Preset samplePreset()
    {
        return { classId, { 'c', 'o', 'm', 'p' }, Bytes { 'c', 't', 'r', 'l', '!' }, { "Wide & \"Loud\"", "Synth|Lead", "Bright <and> wide" } };
    }

    void putLittleEndian (Bytes& file, size_t offset, std::uint64_t value, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            file[offset + i] = (std::uint8_t) (value >> (8 * i));
    }

    std::uint64_t getLittleEndian (const Bytes& file, size_t offset, size_t size)
    {
        std::uint64_t value = 0;

        for (size_t i = 0; i < size; ++i)
            value |= (std::uint64_t) file[offset + i] << (8 * i);

        return value;
    }

    // Where the writer puts things: the header's list offset, and the list's entries.
    constexpr size_t listOffsetField = 40, headerSize = 48, entrySize = 20;

    size_t listOffset (const Bytes& file)     { return (size_t) getLittleEndian (file, listOffsetField, 8); }
    size_t entry (const Bytes& file, int i)   { return listOffset (file) + 8 + (size_t) i * entrySize; }
}

TEST (PresetFile, HasTheLayoutOfVst3PresetFiles)
{
    const auto file = writePreset (samplePreset(), true);

    ASSERT_GE (file.size(), headerSize);
    EXPECT_EQ (std::string (file.begin(), file.begin() + 4), "VST3");
    EXPECT_EQ (getLittleEndian (file, 4, 4), 1u);
    EXPECT_EQ (std::string (file.begin() + 8, file.begin() + 40), classId);

    // The chunks follow the header; the list comes last and ends the file.
    const auto list = listOffset (file);
    ASSERT_EQ (std::string (file.begin() + (std::ptrdiff_t) list, file.begin() + (std::ptrdiff_t) list + 4), "List");
    ASSERT_EQ (getLittleEndian (file, list + 4, 4), 3u);
    EXPECT_EQ (file.size(), list + 8 + 3 * entrySize);

    const char* ids[] = { "Comp", "Cont", "Info" };
    auto expectedOffset = headerSize;

    for (int i = 0; i < 3; ++i)
    {
        const auto at = entry (file, i);
        EXPECT_EQ (std::string (file.begin() + (std::ptrdiff_t) at, file.begin() + (std::ptrdiff_t) at + 4), ids[i]);
        EXPECT_EQ (getLittleEndian (file, at + 4, 8), expectedOffset) << ids[i];
        expectedOffset += (size_t) getLittleEndian (file, at + 12, 8);
    }

    EXPECT_EQ (expectedOffset, list);
    EXPECT_EQ (std::string (file.begin() + 48, file.begin() + 52), "comp");

    const auto infoStart = (std::ptrdiff_t) getLittleEndian (file, entry (file, 2) + 4, 8);
    const std::string info (file.begin() + infoStart, file.begin() + (std::ptrdiff_t) list);
    EXPECT_EQ (info, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n"
                     "\t<Attr id=\"MediaType\" value=\"VstPreset\" type=\"string\" flags=\"writeProtected\"/>\n"
                     "\t<Attr id=\"PlugInName\" value=\"Quarn\" type=\"string\" flags=\"writeProtected\"/>\n"
                     "\t<Attr id=\"PlugInCategory\" value=\"Instrument|Synth\" type=\"string\" flags=\"writeProtected\"/>\n"
                     "\t<Attr id=\"Name\" value=\"Wide &amp; &quot;Loud&quot;\" type=\"string\" flags=\"writeProtected\"/>\n"
                     "\t<Attr id=\"MusicalInstrument\" value=\"Synth|Lead\" type=\"string\" flags=\"writeProtected\"/>\n"
                     "\t<Attr id=\"MusicalCharacter\" value=\"Bright &lt;and&gt; wide\" type=\"string\" flags=\"writeProtected\"/>\n"
                     "</MetaInfo>\n");
}

TEST (PresetFile, ReadsBackWhatItWrites)
{
    for (const auto isFactoryPreset : { true, false })
    {
        auto preset = samplePreset();
        const auto reading = readPreset (writePreset (preset, isFactoryPreset));

        ASSERT_TRUE (reading.preset) << reading.problem;
        EXPECT_EQ (reading.preset->classId, preset.classId);
        EXPECT_EQ (reading.preset->componentState, preset.componentState);
        EXPECT_EQ (reading.preset->controllerState, preset.controllerState);
        EXPECT_EQ (reading.preset->info.name, preset.info.name);
        EXPECT_EQ (reading.preset->info.instrument, preset.info.instrument);
        EXPECT_EQ (reading.preset->info.character, preset.info.character);

        // Without a controller state there is no Cont chunk.
        preset.controllerState.reset();
        const auto withoutController = readPreset (writePreset (preset, isFactoryPreset));
        ASSERT_TRUE (withoutController.preset);
        EXPECT_FALSE (withoutController.preset->controllerState);
    }
}

// The SDK's predefined meta-info values, by which hosts' preset browsers filter.
TEST (PresetMetaInfo, KnowsTheSdksInstrumentsAndCharacterTags)
{
    for (const auto* instrument : { "Synth Lead|Analog", "Synth Pad|Synth Choir", "Bass|Synth Bass", "Musical FX|Hits&Stabs",
                                    "Keyboard|E. Piano", "Organ|Electric", "Synth Comp" })
        EXPECT_TRUE (isPredefinedInstrument (instrument)) << instrument;

    for (const auto* instrument : { "Synth|Lead", "Synth|Init", "Synth Lead|analog", "Synth Lead|", "Synth Lead|Analog|Digital", "" })
        EXPECT_FALSE (isPredefinedInstrument (instrument)) << instrument;

    for (const auto* character : { "Analog|Bright|Rich|Fast Attack", "Mono", "Slow Attack|Long Release", "One Shot" })
        EXPECT_TRUE (isPredefinedCharacter (character)) << character;

    for (const auto* character : { "Bright, wide supersaw lead with a quick attack", "Analog|", "|Analog", "Analog||Bright", "analog", "" })
        EXPECT_FALSE (isPredefinedCharacter (character)) << character;
}

TEST (PresetFile, NamesBecomeFileNamesWithoutTheCharactersPresetFoldersRefuse)
{
    EXPECT_EQ (toPresetFileName ("Wide Lead"), "Wide Lead.vstpreset");
    EXPECT_EQ (toPresetFileName ("A/B\\C*D?E:F<G>H|I"), "A_B_C_D_E_F_G_H_I.vstpreset");
}

//==============================================================================
struct ReadableVariation
{
    const char* name;
    std::function<void (Bytes&)> change;
};

void PrintTo (const ReadableVariation& variation, std::ostream* stream)  { *stream << variation.name; }

class PresetFileReadable  : public ::testing::TestWithParam<ReadableVariation> {};

// Files a later writer might make: they load as far as they can be read safely.
const ReadableVariation readableVariations[] =
{
    { "LaterFormatVersion", [] (Bytes& f) { putLittleEndian (f, 4, 2, 4); } },
    { "UnknownChunkIgnored", [] (Bytes& f) { std::copy_n ("Prog", 4, f.begin() + (std::ptrdiff_t) entry (f, 1)); } },
    { "FirstOfTwoComponentStatesCounts", [] (Bytes& f) { std::copy_n ("Comp", 4, f.begin() + (std::ptrdiff_t) entry (f, 2)); } },
    { "InfoThatIsNotXml", [] (Bytes& f) { putLittleEndian (f, entry (f, 2) + 12, 3, 8); } },
    { "LowerCaseClassId", [] (Bytes& f) { std::transform (f.begin() + 8, f.begin() + 40, f.begin() + 8, [] (auto c) { return (std::uint8_t) std::tolower (c); }); } },
};

TEST_P (PresetFileReadable, LoadsItsComponentState)
{
    auto file = writePreset (samplePreset(), true);
    GetParam().change (file);

    const auto reading = readPreset (file);
    ASSERT_TRUE (reading.preset) << reading.problem;
    EXPECT_EQ (reading.preset->componentState, samplePreset().componentState);
}

INSTANTIATE_TEST_SUITE_P (Cases, PresetFileReadable, ::testing::ValuesIn (readableVariations),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
struct BadPreset
{
    const char* name;
    std::function<Bytes()> make;
    PresetFault fault;
    const char* problem;
};

void PrintTo (const BadPreset& badPreset, std::ostream* stream)  { *stream << badPreset.name; }

class PresetFileBad  : public ::testing::TestWithParam<BadPreset> {};

namespace
{
    /** The sample file, changed. */
    std::function<Bytes()> changed (std::function<void (Bytes&)> change)
    {
        return [change]
        {
            auto file = writePreset (samplePreset(), true);
            change (file);
            return file;
        };
    }

    constexpr auto huge = ~(std::uint64_t) 0;

    const BadPreset badPresets[] =
    {
        { "Empty", [] { return Bytes(); }, PresetFault::empty, "the file is empty" },
        { "WrongMagic", changed ([] (Bytes& f) { f[3] = '2'; }), PresetFault::wrongMagic, "does not begin with \"VST3\"" },
        { "TooShortForTheMagic", [] { return Bytes { 'V', 'S' }; }, PresetFault::wrongMagic, "does not begin with \"VST3\"" },
        { "TruncatedHeader", changed ([] (Bytes& f) { f.resize (47); }), PresetFault::truncated, "ends inside its header (47 of 48 bytes)" },
        { "VersionZero", changed ([] (Bytes& f) { putLittleEndian (f, 4, 0, 4); }), PresetFault::unknownVersion, "format version 0 is unknown" },
        { "VersionNegative", changed ([] (Bytes& f) { putLittleEndian (f, 4, 0xffffffff, 4); }), PresetFault::unknownVersion, "format version -1 is unknown" },
        { "ClassIdNotHex", changed ([] (Bytes& f) { f[20] = 'G'; }), PresetFault::badClassId, "not 32 hexadecimal digits" },
        { "ChunkListPastTheEnd", changed ([] (Bytes& f) { putLittleEndian (f, listOffsetField, f.size(), 8); }),
          PresetFault::chunkListOutsideFile, "lies outside the file" },
        { "ChunkListInsideTheHeader", changed ([] (Bytes& f) { putLittleEndian (f, listOffsetField, 8, 8); }),
          PresetFault::chunkListOutsideFile, "lies outside the file" },
        { "ChunkListOffsetOverflows", changed ([] (Bytes& f) { putLittleEndian (f, listOffsetField, huge - 3, 8); }),
          PresetFault::chunkListOutsideFile, "its chunk list at offset -4 lies outside the file" },
        { "ChunkListNotThere", changed ([] (Bytes& f) { putLittleEndian (f, listOffsetField, headerSize, 8); }),
          PresetFault::chunkListOutsideFile, "no chunk list at offset 48" },
        { "TruncatedChunkList", changed ([] (Bytes& f) { f.resize (f.size() - 1); }), PresetFault::truncated, "claims 3 chunks" },
        { "ChunkCountHuge", changed ([] (Bytes& f) { putLittleEndian (f, listOffset (f) + 4, 0x7fffffff, 4); }), PresetFault::truncated, "claims 2147483647 chunks" },
        { "ChunkCountNegative", changed ([] (Bytes& f) { putLittleEndian (f, listOffset (f) + 4, 0xffffffff, 4); }), PresetFault::truncated, "its chunk list claims -1 chunks" },
        { "ChunkOffsetNegative", changed ([] (Bytes& f) { putLittleEndian (f, entry (f, 0) + 4, huge - 7, 8); }),
          PresetFault::chunkOutsideFile, "its chunk \"Comp\" (offset -8, size " },
        { "ChunkPastTheEnd", changed ([] (Bytes& f) { putLittleEndian (f, entry (f, 0) + 4, f.size() + 1, 8); }),
          PresetFault::chunkOutsideFile, "chunk \"Comp\"" },
        { "ChunkSizePastTheEnd", changed ([] (Bytes& f) { putLittleEndian (f, entry (f, 1) + 12, f.size(), 8); }),
          PresetFault::chunkOutsideFile, "chunk \"Cont\"" },
        { "ChunkOffsetPlusSizeOverflows", changed ([] (Bytes& f) { putLittleEndian (f, entry (f, 0) + 4, 16, 8); putLittleEndian (f, entry (f, 0) + 12, huge - 8, 8); }),
          PresetFault::chunkOutsideFile, "its chunk \"Comp\" (offset 16, size -9) lies outside the file" },
        { "UnknownChunkOutsideTheFile", changed ([] (Bytes& f) { std::copy_n ("Prog", 4, f.begin() + (std::ptrdiff_t) entry (f, 2)); putLittleEndian (f, entry (f, 2) + 12, huge, 8); }),
          PresetFault::chunkOutsideFile, ", size -1) lies outside the file" },
        { "NoComponentState", changed ([] (Bytes& f) { std::copy_n ("Prog", 4, f.begin() + (std::ptrdiff_t) entry (f, 0)); }),
          PresetFault::noComponentState, "no \"Comp\" chunk" },
        { "NoChunks", changed ([] (Bytes& f) { putLittleEndian (f, listOffset (f) + 4, 0, 4); }), PresetFault::noComponentState, "no \"Comp\" chunk" },
        { "NotAPresetAtAll", [] { const std::string text = "space=0.8\nunison=64\n"; return Bytes (text.begin(), text.end()); },
          PresetFault::wrongMagic, "not a VST3 preset" },
    };
}

TEST_P (PresetFileBad, IsRefusedWithItsReason)
{
    const auto reading = readPreset (GetParam().make());

    EXPECT_FALSE (reading.preset);
    EXPECT_EQ (reading.fault, GetParam().fault);
    EXPECT_NE (reading.problem.find (GetParam().problem), std::string::npos) << reading.problem;
}

INSTANTIATE_TEST_SUITE_P (Cases, PresetFileBad, ::testing::ValuesIn (badPresets),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
