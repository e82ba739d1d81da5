// The bundle's Contents/Resources/moduleinfo.json, which hosts read instead of loading the module,
// against what the module's factory answers through the VST3 interfaces.

#include "HostTestFixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarn::vst3host;
using Json = nlohmann::ordered_json;

namespace
{
    const std::filesystem::path moduleInfoPath = std::filesystem::path (QUARN_BUNDLE_PATH) / "Contents" / "Resources" / "moduleinfo.json";

    // Reads the file anew on each call. A file that cannot be opened or parsed throws, which
    // GoogleTest reports as a failure of the calling test.
    Json readModuleInfo()
    {
        std::ifstream file (moduleInfoPath, std::ios::binary);

        if (! file)
            throw std::runtime_error ("cannot read " + moduleInfoPath.string());

        return Json::parse (file);  // strict JSON, which every JSON5 reader also reads
    }

    // The keys come in file order, because ordered_json keeps insertion order where plain
    // nlohmann::json would sort them. Comparing the result therefore checks the order of the keys
    // as well as their presence.
    std::vector<std::string> keysOf (const Json& object)
    {
        std::vector<std::string> keys;

        for (const auto& item : object.items())
            keys.push_back (item.key());

        return keys;
    }

    /** The class ID bytes the factory would report for a module-info CID text: on Windows the
        first three fields of the text are the GUID's little-endian numbers.
    */
    std::array<std::uint8_t, 16> cidBytes (const std::string& text)
    {
        // Checked before the conversion because std::stoul is lenient: it would take "1G" as 1 and
        // accept a sign or a leading space. The fixed length also gives each of the 16 bytes its
        // two digits.
        if (text.size() != 32 || text.find_first_not_of ("0123456789ABCDEF") != std::string::npos)
            throw std::runtime_error ("not 32 upper-case hexadecimal digits: " + text);

        std::array<std::uint8_t, 16> bytes {};

        // Digits 2i and 2i + 1 make byte i, so a text that starts with ABCDEF01 gives ab cd ef 01.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t> (std::stoul (text.substr (2 * i, 2), nullptr, 16));

#if SMTG_OS_WINDOWS
        // The fields of four, two and two bytes are reversed separately: ab cd ef 01 91 82 fa eb
        // becomes 01 ef cd ab 82 91 eb fa. The last eight bytes keep their order.
        std::reverse (bytes.begin(), bytes.begin() + 4);
        std::reverse (bytes.begin() + 4, bytes.begin() + 6);
        std::reverse (bytes.begin() + 6, bytes.begin() + 8);
#endif
        return bytes;
    }

    // Turns the file's list of sub-categories into the factory's single string. The bar is added
    // only once there is text before it, so one field stays as it is and an empty list gives an
    // empty string.
    std::string joined (const Json& list)
    {
        std::string text;

        for (const auto& field : list)
            text += (text.empty() ? "" : "|") + field.get<std::string>();

        return text;
    }
}

TEST_F (QuarnHost, ModuleInfoHasTheTopLevelKeysOfTheFormat)
{
    const auto info = readModuleInfo();

    EXPECT_EQ (keysOf (info), (std::vector<std::string> { "Name", "Version", "Factory Info", "Classes" }));
    EXPECT_EQ (info.at ("Name"), "Quarn");
    EXPECT_EQ (info.at ("Version"), QUARN_VERSION);
}

TEST_F (QuarnHost, ModuleInfoFactoryRecordIsTheFactorys)
{
    const auto factory = module().getFactoryInfo();
    const auto record = readModuleInfo().at ("Factory Info");
    using Steinberg::PFactoryInfo;

    EXPECT_EQ (keysOf (record), (std::vector<std::string> { "Vendor", "URL", "E-Mail", "Flags" }));
    EXPECT_EQ (record.at ("Vendor"), factory.vendor);
    EXPECT_EQ (record.at ("URL"), factory.url);
    EXPECT_EQ (record.at ("E-Mail"), factory.email);

    // The factory packs its flags into one integer while the file spells each out as a boolean.
    // The JSON library reads a braced list of pairs that start with a string as an object, so this
    // builds the record the file should hold.
    const Json flags {
        { "Unicode", (factory.flags & PFactoryInfo::kUnicode) != 0 },
        { "Classes Discardable", (factory.flags & PFactoryInfo::kClassesDiscardable) != 0 },
        { "Component Non Discardable", (factory.flags & PFactoryInfo::kComponentNonDiscardable) != 0 }
    };
    EXPECT_EQ (record.at ("Flags"), flags);
    // Pinned to true as well, since the comparison above would also pass if file and factory
    // agreed on false.
    EXPECT_EQ (record.at ("Flags").at ("Unicode"), true);
}

TEST_F (QuarnHost, ModuleInfoListsEveryClassAsTheFactoryReportsIt)
{
    const auto classes = readModuleInfo().at ("Classes");
    const auto factoryClasses = module().getClassInfosUnicode();
    ASSERT_EQ (classes.size(), factoryClasses.size());
    ASSERT_EQ (classes.size(), static_cast<size_t> (module().getFactory()->countClasses()));

    // The same text on every platform, though Windows stores the bytes in another order.
    const std::vector<std::string> cidTexts { "ABCDEF019182FAEB4F7374725175726E",
                                              "ABCDEF011234ABCD4F7374725175726E" };
    // All three size checks must hold before the loop, which uses one index for the file's
    // classes, the factory's classes and these texts.
    ASSERT_EQ (classes.size(), cidTexts.size());

    for (size_t i = 0; i < classes.size(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& entry = classes[i];
        const auto& factoryClass = factoryClasses[i];

        EXPECT_EQ (keysOf (entry), (std::vector<std::string> { "CID", "Category", "Name", "Vendor", "Version", "SDKVersion",
                                                               "Sub Categories", "Class Flags", "Cardinality", "Snapshots" }));
        EXPECT_EQ (entry.at ("CID"), cidTexts[i]);
        // The line above fixes the text; this one converts it to the platform's byte order and so
        // ties it to the ID the factory reports.
        EXPECT_EQ (cidBytes (entry.at ("CID")), factoryClass.cid);
        EXPECT_EQ (entry.at ("Category"), factoryClass.category);
        EXPECT_EQ (entry.at ("Name"), factoryClass.name);
        EXPECT_EQ (entry.at ("Vendor"), factoryClass.vendor);
        EXPECT_EQ (entry.at ("Version"), factoryClass.version);
        EXPECT_EQ (entry.at ("SDKVersion"), factoryClass.sdkVersion);
        // The joined text alone would not show how the list is split: a single field
        // "Instrument|Instrument Synth Stereo" would join to the same string as two fields.
        EXPECT_EQ (entry.at ("Sub Categories").size(), 2u);
        EXPECT_EQ (joined (entry.at ("Sub Categories")), factoryClass.subCategories);
        EXPECT_EQ (entry.at ("Class Flags"), factoryClass.classFlags);
        EXPECT_EQ (entry.at ("Cardinality"), factoryClass.cardinality);

        // Only the processor, whose view the editor is, has pictures of it.
        const auto snapshotFolder = "Contents/Resources/Snapshots/" + cidTexts[i];
        // Each inner list of pairs becomes an object, and Json::array keeps the outer list an
        // array. The class without pictures must still have the key with an empty array, as a null
        // would not compare equal.
        const auto expectedSnapshots = i == 0 ? Json::array ({ { { "Scale Factor", 1.0 }, { "Path", snapshotFolder + "_snapshot.png" } },
                                                                { { "Scale Factor", 2.0 }, { "Path", snapshotFolder + "_snapshot_2.0x.png" } } })
                                              : Json::array();
        EXPECT_EQ (entry.at ("Snapshots"), expectedSnapshots);
    }

    // The plain and the Unicode class records agree, so it does not matter which a host reads.
    const auto plainClasses = module().getClassInfos();
    // Needed before the loop below, which indexes both lists by the length of the plain one.
    ASSERT_EQ (plainClasses.size(), factoryClasses.size());

    for (size_t i = 0; i < plainClasses.size(); ++i)
    {
        EXPECT_EQ (plainClasses[i].cid, factoryClasses[i].cid);
        EXPECT_EQ (plainClasses[i].name, factoryClasses[i].name);
        EXPECT_EQ (plainClasses[i].subCategories, factoryClasses[i].subCategories);
    }
}

TEST_F (QuarnHost, SnapshotsInTheBundleArePngsOfTheEditorAtBothScales)
{
    const std::filesystem::path bundle (QUARN_BUNDLE_PATH);
    const auto folder = bundle / "Contents" / "Resources" / "Snapshots";
    std::vector<std::string> names;

    for (const auto& file : std::filesystem::directory_iterator (folder))
        names.push_back (file.path().filename().string());

    // A directory iterator promises no order. After sorting, the plain name comes first because a
    // full stop sorts before an underscore. Comparing the whole list also makes a stray file in
    // the folder fail the test.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "ABCDEF019182FAEB4F7374725175726E_snapshot.png",
                                                  "ABCDEF019182FAEB4F7374725175726E_snapshot_2.0x.png" }));

    // Every listed picture is a PNG of the editor's 500 x 400 pixels times its scale factor.
    const auto info = readModuleInfo();

    // The loop walks references into info, so the document needs a name that outlives the loop;
    // calling readModuleInfo() here could leave them dangling.
    for (const auto& snapshot : info.at ("Classes").at (0).at ("Snapshots"))
    {
        const auto path = bundle / snapshot.at ("Path").get<std::string>();
        const auto scale = snapshot.at ("Scale Factor").get<double>();
        SCOPED_TRACE (path.string());

        std::ifstream file (path, std::ios::binary);
        // 24 bytes reach just past the picture's height: 8 of signature, 4 of chunk length, 4 of
        // chunk type, 4 of width and 4 of height.
        std::vector<unsigned char> header (24);
        file.read (reinterpret_cast<char*> (header.data()), (std::streamsize) header.size());
        // A file shorter than 24 bytes puts the stream in a failed state, so it stops here instead
        // of having leftover zeros compared.
        ASSERT_TRUE (file) << "cannot read the picture's header";

        const std::vector<unsigned char> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        EXPECT_TRUE (std::equal (signature.begin(), signature.end(), header.begin()));
        EXPECT_EQ (std::string (header.begin() + 12, header.begin() + 16), "IHDR");

        // PNG stores its numbers most significant byte first: 00 00 01 f4 is 256 + 244 = 500. The
        // top byte is widened to unsigned before the shift, because as an int a value of 0x80 or
        // more would reach the sign bit.
        const auto bigEndian = [&] (size_t offset)
        {
            return (std::uint32_t) header[offset] << 24 | (std::uint32_t) header[offset + 1] << 16
                 | (std::uint32_t) header[offset + 2] << 8 | header[offset + 3];
        };

        // Scale 2 requires 1000 x 800 pixels. The products are whole numbers for both scales, so
        // the cast drops nothing.
        EXPECT_EQ (bigEndian (16), (std::uint32_t) (500 * scale));
        EXPECT_EQ (bigEndian (20), (std::uint32_t) (400 * scale));
    }
}
