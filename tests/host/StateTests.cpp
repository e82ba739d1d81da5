#include "ActiveInstance.h"
#include "HostTestFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>

using namespace quarn::vst3host;
namespace Vst = Steinberg::Vst;

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    using Values = std::map<std::string, double>;

    struct Range { const char* id; double start, end, skew; };

    const Range ranges[] =
    {
        { "spread",    0.0,   0.1, 1.0 },
        { "shape",     0.0,   1.0, 1.0 },
        { "space",     0.0,   1.0, 1.0 },
        { "dirt",      0.0,   1.0, 1.0 },
        { "attack",    0.0,   8.0, 0.3 },
        { "release",   0.0,   8.0, 0.3 },
        { "tone",      0.0, 100.0, 1.0 },
        { "unison",    4.0,  64.0, 0.5 },
        { "master",  -12.0,   3.0, 1.0 },
    };

    double normalise (const Range& range, double value)
    {
        return std::pow ((value - range.start) / (range.end - range.start), range.skew);
    }

    // A setting in which every parameter differs from its default.
    const Values startValues { { "spread", 0.037 }, { "shape", 0.25 }, { "space", 0.9 }, { "dirt", 0.5 },
                               { "attack", 2.0 }, { "release", 4.5 }, { "tone", 40.0 }, { "unison", 12.0 },
                               { "master", -6.5 } };

    void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    std::uint64_t readLittleEndian (const std::uint8_t* bytes, int numBytes)
    {
        std::uint64_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | bytes[i];

        return value;
    }

    /** A processor block with the given magic number and length field, around the document. */
    Bytes rawBlock (const std::string& document, std::uint32_t magic, std::uint32_t length)
    {
        Bytes block;
        appendLittleEndian (block, magic, 4);
        appendLittleEndian (block, length, 4);
        block.insert (block.end(), document.begin(), document.end());
        block.push_back (0);
        return block;
    }

    Bytes blockFor (const std::string& document)
    {
        return rawBlock (document, 0x21324356, (std::uint32_t) document.size());
    }

    std::string documentFor (const Values& values)
    {
        std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state>";

        for (const auto& [id, value] : values)
            document += "<PARAM id=\"" + id + "\" value=\"" + std::to_string (value) + "\"/>";

        return document + "</state>";
    }

    const std::string privateDataMagic = "JUCEPrivateData";

    /** The framework's trailer as its value-tree stream format writes it: the tree's type,
        one property "Bypass" holding a boolean, no children.
    */
    Bytes trailer (bool bypass)
    {
        Bytes tree;
        const std::string type = privateDataMagic + '\0', property = std::string ("Bypass") + '\0';
        tree.insert (tree.end(), type.begin(), type.end());
        tree.insert (tree.end(), { 0x01, 0x01 });               // one property
        tree.insert (tree.end(), property.begin(), property.end());
        tree.insert (tree.end(), { 0x01, 0x01 });               // a value of one byte
        tree.push_back (bypass ? 0x02 : 0x03);                 // true or false
        tree.push_back (0x00);                                 // no children

        Bytes result (8 + tree.size(), 0);
        std::copy (tree.begin(), tree.end(), result.begin() + 8);
        appendLittleEndian (result, tree.size(), 8);
        result.insert (result.end(), privateDataMagic.begin(), privateDataMagic.end());
        return result;
    }

    Bytes operator+ (Bytes a, const Bytes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** The processor's part of a component state: everything before the trailer. */
    Bytes processorPart (const Bytes& state)
    {
        EXPECT_GE (state.size(), privateDataMagic.size() + 16);

        if (state.size() < privateDataMagic.size() + 16)
            return {};

        const auto* end = state.data() + state.size();
        EXPECT_EQ (std::string (end - privateDataMagic.size(), end), privateDataMagic);

        const auto treeSize = readLittleEndian (end - privateDataMagic.size() - 8, 8);
        EXPECT_LE (treeSize + privateDataMagic.size() + 16, state.size());

        return { state.begin(), state.end() - (std::ptrdiff_t) (treeSize + privateDataMagic.size() + 16) };
    }

    std::string documentOf (const Bytes& block)
    {
        return block.size() > 9 ? std::string (block.begin() + 8, block.end() - 1) : std::string();
    }

    /** The id and value attributes of the document's PARAM children, in order. */
    std::vector<std::pair<std::string, std::string>> paramChildren (const std::string& document)
    {
        static const std::regex param ("<PARAM id=\"([^\"]*)\" value=\"([^\"]*)\"/>");
        std::vector<std::pair<std::string, std::string>> children;

        for (auto it = std::sregex_iterator (document.begin(), document.end(), param); it != std::sregex_iterator(); ++it)
            children.emplace_back ((*it)[1], (*it)[2]);

        return children;
    }

    class ComponentState : public QuarnHost
    {
    protected:
        /** The nine values that the controller reports after being handed the component state, as a host does. */
        static std::map<std::string, double> controllerValues (PluginInstance& instance)
        {
            instance.setControllerComponentState (instance.getState());
            std::map<std::string, double> values;

            for (const auto& range : ranges)
                values[range.id] = instance.getController()->getParamNormalized (hashedParameterId (range.id));

            return values;
        }

        static void expectValues (PluginInstance& instance, const Values& expected)
        {
            const auto actual = controllerValues (instance);

            for (const auto& range : ranges)
            {
                if (const auto it = expected.find (range.id); it != expected.end())
                {
                    EXPECT_NEAR (actual.at (range.id), normalise (range, it->second), 1.0e-6)
                        << range.id << " should be " << it->second;
                }
            }
        }
    };
}

TEST_F (ComponentState, IsTheProcessorBlockFollowedByTheFrameworkTrailer)
{
    PluginInstance fresh (module());
    const auto state = fresh.getState();
    const auto block = processorPart (state);

    ASSERT_GT (block.size(), 9u);
    EXPECT_EQ (Bytes (block.begin(), block.begin() + 4), (Bytes { 0x56, 0x43, 0x32, 0x21 }));
    EXPECT_EQ (readLittleEndian (block.data() + 4, 4), block.size() - 9);
    EXPECT_EQ (block.back(), 0);
    EXPECT_EQ (Bytes (state.begin() + (std::ptrdiff_t) block.size(), state.end()), trailer (false));

    const auto document = documentOf (block);
    EXPECT_EQ (document.find ('\n'), std::string::npos);
    EXPECT_EQ (document.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state><PARAM ", 0), 0u);
    EXPECT_EQ (document.substr (document.size() - 8), "</state>");

    std::vector<std::string> ids;

    for (const auto& [id, value] : paramChildren (document))
        ids.push_back (id);

    EXPECT_EQ (ids, (std::vector<std::string> { "attack", "dirt", "master", "release", "shape", "space", "spread", "tone", "unison" }));
}

TEST_F (ComponentState, AutomatedValuesReopenInANewInstanceAndSaveAgainByteForByte)
{
    ActiveInstance original (module());
    std::vector<ParameterChange> changes;

    for (const auto& range : ranges)
        changes.push_back ({ hashedParameterId (range.id), 0, normalise (range, startValues.at (range.id)) });

    ASSERT_TRUE (original.process ({}, changes));
    const auto saved = original->getState();

    const auto children = paramChildren (documentOf (processorPart (saved)));
    ASSERT_EQ (children.size(), 9u);

    for (const auto& [id, value] : children)
        EXPECT_NEAR (std::stod (value), startValues.at (id), 1.0e-6) << id;

    PluginInstance reopened (module());
    ASSERT_EQ (reopened.setState (saved), Steinberg::kResultTrue);
    EXPECT_EQ (controllerValues (reopened), controllerValues (*original));
    expectValues (reopened, startValues);
    EXPECT_EQ (reopened.getState(), saved);
}

TEST_F (ComponentState, TrailerCarriesTheBypassStateBothWays)
{
    ActiveInstance bypassed (module());
    ASSERT_TRUE (bypassed.process ({}, { { 1652125811u, 0, 1.0 } }));

    const auto saved = bypassed->getState();
    const auto block = processorPart (saved);
    EXPECT_EQ (Bytes (saved.begin() + (std::ptrdiff_t) block.size(), saved.end()), trailer (true));

    PluginInstance reopened (module());
    ASSERT_EQ (reopened.setState (saved), Steinberg::kResultTrue);
    reopened.setControllerComponentState (reopened.getState());
    EXPECT_EQ (reopened.getController()->getParamNormalized (1652125811u), 1.0);
    EXPECT_EQ (reopened.getState(), saved);

    ASSERT_EQ (reopened.setState (block + trailer (false)), Steinberg::kResultTrue);
    EXPECT_EQ (reopened.getState(), block + trailer (false));
}

TEST_F (ComponentState, StateWithoutTrailerGoesWholeToTheProcessor)
{
    PluginInstance instance (module());
    ASSERT_EQ (instance.setState (blockFor ("<state/>") + trailer (true)), Steinberg::kResultTrue);
    ASSERT_EQ (instance.setState (blockFor (documentFor (startValues))), Steinberg::kResultTrue);
    expectValues (instance, startValues);

    // The bypass state is left as it was.
    const auto state = instance.getState();
    EXPECT_EQ (Bytes (state.end() - (std::ptrdiff_t) trailer (true).size(), state.end()), trailer (true));
}

//==============================================================================
struct LoadCase
{
    const char* name;
    Bytes block;
    Values expected;            // the values that differ from the start values; none: a refused block
    const char* resavedText;    // a text the next save must contain
};

static void PrintTo (const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateBlocks : public ComponentState,
                    public testing::WithParamInterface<LoadCase>
{
};

TEST_P (StateBlocks, LoadAsTheFrameworkRulesSayOrChangeNothing)
{
    const auto& c = GetParam();

    PluginInstance instance (module());
    ASSERT_EQ (instance.setState (blockFor (documentFor (startValues)) + trailer (false)), Steinberg::kResultTrue);
    const auto before = instance.getState();

    // The component and the controller answer whether the state was taken.
    const auto answer = c.expected.empty() ? Steinberg::kResultFalse : Steinberg::kResultOk;
    EXPECT_EQ (instance.setState (c.block + trailer (false)), answer);
    EXPECT_EQ (instance.setControllerComponentState (c.block + trailer (false)), answer);
    auto expected = startValues;

    for (const auto& [id, value] : c.expected)
        expected[id] = value;

    expectValues (instance, expected);

    const auto after = instance.getState();

    if (c.expected.empty())
    {
        EXPECT_EQ (after, before);
    }

    const auto document = documentOf (processorPart (after));

    if (c.resavedText != nullptr)
    {
        EXPECT_NE (document.find (c.resavedText), std::string::npos) << document;
    }

    // The saved state reopens with the same values, as a project does in the next session.
    PluginInstance reopened (module());
    ASSERT_EQ (reopened.setState (after), Steinberg::kResultTrue);
    expectValues (reopened, expected);
}

namespace
{
    const std::string toneOnly = "<state><PARAM id=\"tone\" value=\"5\"/></state>";
    const Bytes toneOnlyBlock = blockFor (toneOnly);

    Bytes firstBytes (const Bytes& bytes, size_t count)
    {
        return { bytes.begin(), bytes.begin() + (std::ptrdiff_t) count };
    }
}

INSTANTIATE_TEST_SUITE_P (ComponentState, StateBlocks, testing::Values (
    LoadCase { "Empty",                  {},                                                           {}, nullptr },
    LoadCase { "FiveBytes",              firstBytes (toneOnlyBlock, 5),                                {}, nullptr },
    LoadCase { "EightBytes",             firstBytes (toneOnlyBlock, 8),                                {}, nullptr },
    LoadCase { "WrongMagic",             rawBlock (toneOnly, 0x21324357, (std::uint32_t) toneOnly.size()), {}, nullptr },
    LoadCase { "MagicBigEndian",         rawBlock (toneOnly, 0x56433221, (std::uint32_t) toneOnly.size()), {}, nullptr },
    LoadCase { "LengthZero",             rawBlock (toneOnly, 0x21324356, 0),                           {}, nullptr },
    LoadCase { "LengthTopBitSet",        rawBlock (toneOnly, 0x21324356, 0x80000000u | (std::uint32_t) toneOnly.size()), {}, nullptr },
    LoadCase { "XmlDoesNotParse",        blockFor ("<state><PARAM id=\"tone\" value=\"5\"></state>"),   {}, nullptr },
    LoadCase { "TextIsNoXml",            blockFor ("tone = 5"),                                        {}, nullptr },
    LoadCase { "RepeatedAttribute",      blockFor ("<state><PARAM id=\"tone\" value=\"5\" value=\"6\"/></state>"), {}, nullptr },
    LoadCase { "AnotherRootTag",         blockFor ("<settings><PARAM id=\"tone\" value=\"5\"/></settings>"), {}, nullptr },
    LoadCase { "LengthShorterThanText",  rawBlock (toneOnly, 0x21324356, 30),                          {}, nullptr },
    LoadCase { "LengthBeyondTheData",    rawBlock (toneOnly, 0x21324356, 100000),                      { { "tone", 5.0 } }, nullptr },
    LoadCase { "RootTagInCapitals",      blockFor ("<STATE><PARAM id=\"tone\" value=\"5\"/></STATE>"),  { { "tone", 5.0 } }, "<STATE>" },
    LoadCase { "OutOfRange",             blockFor ("<state><PARAM id=\"unison\" value=\"100\"/><PARAM id=\"master\" value=\"-40\"/>"
                                                   "<PARAM id=\"attack\" value=\"1e30\"/></state>"),
                                         { { "unison", 64.0 }, { "master", -12.0 }, { "attack", 8.0 } }, nullptr },
    LoadCase { "OffTheStepGrid",         blockFor ("<state><PARAM id=\"unison\" value=\"10.4\"/><PARAM id=\"spread\" value=\"0.0374\"/>"
                                                   "<PARAM id=\"master\" value=\"1.236\"/></state>"),
                                         { { "unison", 10.0 }, { "spread", 0.037 }, { "master", 1.24 } }, nullptr },
    LoadCase { "NotANumber",             blockFor ("<state><PARAM id=\"tone\" value=\"loud\"/><PARAM id=\"unison\" value=\"many\"/>"
                                                   "<PARAM id=\"dirt\" value=\"nan\"/></state>"),
                                         { { "tone", 0.0 }, { "unison", 4.0 }, { "dirt", 0.0 } }, nullptr },
    LoadCase { "MissingChildren",        toneOnlyBlock,                                                { { "tone", 5.0 } }, "<PARAM id=\"attack\" value=\"2.0\"/>" },
    LoadCase { "ChildWithoutValue",      blockFor ("<state><PARAM id=\"tone\"/></state>"),              { { "tone", 100.0 } }, nullptr },
    LoadCase { "ExtraChild",             blockFor ("<state><PARAM id=\"volume\" value=\"3\"/><PARAM id=\"tone\" value=\"5\"/></state>"),
                                         { { "tone", 5.0 } }, "<PARAM id=\"volume\" value=\"3\"/>" },
    LoadCase { "ParameterUnderOtherTag", blockFor ("<state><KNOB id=\"dirt\" value=\"0.3\" colour=\"red\"/></state>"),
                                         { { "dirt", 0.3 } }, "<KNOB id=\"dirt\" value=\"0.2999999821186066\" colour=\"red\"/>" }
), [] (const testing::TestParamInfo<LoadCase>& testCase) { return std::string (testCase.param.name); });
