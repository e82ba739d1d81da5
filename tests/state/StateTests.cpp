#include "../../source/plugin/QuarnAudioProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace
{
    using Values = std::map<std::string, float>;

    const char* const parameterIds[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };

    // A setting in which every parameter differs from its default.
    const Values nonDefaultValues { { "spread", 0.037f }, { "shape", 0.25f }, { "space", 0.9f }, { "dirt", 0.5f },
                                    { "attack", 2.0f }, { "release", 4.5f }, { "tone", 40.0f }, { "unison", 12.0f },
                                    { "master", -6.5f } };

    Values currentValues (const QuarnAudioProcessor& processor)
    {
        Values values;

        for (const auto* id : parameterIds)
            values[id] = getCurrentValue (processor.treeState, id);

        return values;
    }

    void setValues (QuarnAudioProcessor& processor, const Values& values)
    {
        for (const auto& [id, value] : values)
        {
            auto* parameter = processor.treeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    void expectValues (const Values& actual, const Values& expected)
    {
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (actual.at (id), value, 1e-5f) << id;
    }

    juce::MemoryBlock save (QuarnAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** A state block built by hand: magic number, length, the text, a zero byte. */
    juce::MemoryBlock blockFor (const std::string& document)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) document.size());
        out.write (document.data(), document.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    void load (QuarnAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    std::string documentOf (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    /** Records every listener call of the nine parameters, with the thread it came on. */
    struct ListenerLog  : juce::AudioProcessorValueTreeState::Listener
    {
        explicit ListenerLog (juce::AudioProcessorValueTreeState& stateToWatch)  : treeState (stateToWatch)
        {
            for (const auto* id : parameterIds)
                treeState.addParameterListener (id, this);
        }

        ~ListenerLog() override
        {
            for (const auto* id : parameterIds)
                treeState.removeParameterListener (id, this);
        }

        void parameterChanged (const juce::String& parameterID, float newValue) override
        {
            calls.push_back ({ parameterID.toStdString(), newValue, std::this_thread::get_id() });
        }

        struct Call { std::string id; float value; std::thread::id thread; };

        juce::AudioProcessorValueTreeState& treeState;
        std::vector<Call> calls;
    };

    /** Counts what the processor tells the host about parameter changes. */
    struct HostLog  : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override   { changedIndices.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override         {}

        std::vector<int> changedIndices;
    };
}

TEST (SavedState, FreshInstanceWritesTheNineDefaultsInIdOrder)
{
    QuarnAudioProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    EXPECT_EQ (documentOf (block),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state>"
               "<PARAM id=\"attack\" value=\"0.2000000029802322\"/>"
               "<PARAM id=\"dirt\" value=\"0.0\"/>"
               "<PARAM id=\"master\" value=\"0.0\"/>"
               "<PARAM id=\"release\" value=\"0.6000000238418579\"/>"
               "<PARAM id=\"shape\" value=\"0.0\"/>"
               "<PARAM id=\"space\" value=\"0.3999999761581421\"/>"
               "<PARAM id=\"spread\" value=\"0.1000000014901161\"/>"
               "<PARAM id=\"tone\" value=\"100.0\"/>"
               "<PARAM id=\"unison\" value=\"32.0\"/>"
               "</state>");
}

TEST (SavedState, SavingReplacesWhatTheDestinationHeld)
{
    QuarnAudioProcessor processor;
    juce::MemoryBlock block (5000);
    block.fillWith (0xee);
    processor.getStateInformation (block);

    EXPECT_EQ (block, save (processor));
}

TEST (SavedState, RoundTripGivesAnotherInstanceTheSameValuesAndBytes)
{
    QuarnAudioProcessor original;
    setValues (original, nonDefaultValues);
    const auto block = save (original);

    QuarnAudioProcessor restored;
    load (restored, block);

    EXPECT_EQ (currentValues (restored), currentValues (original));
    expectValues (currentValues (restored), nonDefaultValues);
    EXPECT_EQ (save (restored), block);
}

TEST (SavedState, LeftOutParametersKeepTheirValuesThroughTheNextSaveAndLoad)
{
    QuarnAudioProcessor processor;
    setValues (processor, nonDefaultValues);
    load (processor, blockFor ("<state><PARAM id=\"tone\" value=\"75\"/></state>"));

    auto expected = nonDefaultValues;
    expected["tone"] = 75.0f;
    expectValues (currentValues (processor), expected);

    // The children added for the eight missing parameters carry their values,
    // at the end and in the order of their IDs.
    const auto resaved = save (processor);
    EXPECT_EQ (documentOf (resaved),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state>"
               "<PARAM id=\"tone\" value=\"75\"/>"
               "<PARAM id=\"attack\" value=\"2.0\"/>"
               "<PARAM id=\"dirt\" value=\"0.5\"/>"
               "<PARAM id=\"master\" value=\"-6.5\"/>"
               "<PARAM id=\"release\" value=\"4.5\"/>"
               "<PARAM id=\"shape\" value=\"0.25\"/>"
               "<PARAM id=\"space\" value=\"0.8999999761581421\"/>"
               "<PARAM id=\"spread\" value=\"0.03700000047683716\"/>"
               "<PARAM id=\"unison\" value=\"12.0\"/>"
               "</state>");

    QuarnAudioProcessor reopened;
    load (reopened, resaved);
    expectValues (currentValues (reopened), expected);
}

TEST (SavedState, LoadingCallsTheListenersOfChangedParametersOnlyAndTellsTheHost)
{
    QuarnAudioProcessor processor;
    setValues (processor, nonDefaultValues);
    const auto sameValues = save (processor);

    ListenerLog listeners (processor.treeState);
    HostLog host;
    processor.addListener (&host);

    load (processor, sameValues);
    EXPECT_TRUE (listeners.calls.empty());
    EXPECT_TRUE (host.changedIndices.empty());

    load (processor, blockFor ("<state><PARAM id=\"space\" value=\"0.1\"/><PARAM id=\"unison\" value=\"12\"/>"
                               "<PARAM id=\"release\" value=\"1.25\"/></state>"));

    ASSERT_EQ (listeners.calls.size(), 2u);
    EXPECT_EQ (listeners.calls[0].id, "space");
    EXPECT_FLOAT_EQ (listeners.calls[0].value, 0.1f);
    EXPECT_EQ (listeners.calls[1].id, "release");
    EXPECT_FLOAT_EQ (listeners.calls[1].value, 1.25f);

    for (const auto& call : listeners.calls)
        EXPECT_EQ (call.thread, std::this_thread::get_id());

    EXPECT_EQ (host.changedIndices, (std::vector<int> { 2, 5 }));
    processor.removeListener (&host);
}

TEST (SavedState, RestoredSpaceReachesTheReverbBeforeAndAfterPrepareToPlay)
{
    const auto expectReverbFor = [] (const juce::Reverb& reverb, float space)
    {
        const auto parameters = reverb.getParameters();
        EXPECT_FLOAT_EQ (parameters.roomSize, space * 0.8f + 0.2f);
        EXPECT_FLOAT_EQ (parameters.damping, 0.8f - space * 0.7f);
        EXPECT_FLOAT_EQ (parameters.wetLevel, space * 0.8f);
        EXPECT_FLOAT_EQ (parameters.dryLevel, 1.0f - space * 0.8f);
    };

    QuarnAudioProcessor processor;
    load (processor, blockFor ("<state><PARAM id=\"space\" value=\"1\"/></state>"));
    processor.prepareToPlay (48000.0, 64);
    expectReverbFor (processor.reverb, 1.0f);

    load (processor, blockFor ("<state><PARAM id=\"space\" value=\"0\"/></state>"));
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    expectReverbFor (processor.reverb, 0.0f);
}

// Blocks that the framework's parser would follow into unbounded recursion, an endless loop,
// a read past the end or a huge allocation, the encodings by which markup could hide from a
// byte scan, and attributes named twice (loaded from the first, saved from the last): refused,
// nothing changes.
TEST (SavedState, HostileBlocksAreRefusedWithoutHarm)
{
    const auto repeat = [] (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    };

    const auto base64Six = juce::MemoryBlock ("6", 1).toBase64Encoding().toStdString();

    const std::pair<const char*, std::string> cases[] =
    {
        { "elements nested 100,000 deep",      "<state>" + repeat ("<a>", 100000) + repeat ("</a>", 100000) + "</state>" },
        { "nested, never closed",              "<state>" + repeat ("<a>", 100000) },
        { "self-referring entity",             "<!DOCTYPE state [<!ENTITY a \"x&a;\">]><state x=\"&a;\"/>" },
        { "harmless document type",            "<!DOCTYPE state><state><PARAM id=\"tone\" value=\"5\"/></state>" },
        { "instruction before text",           "<state><PARAM id=\"tone\" value=\"5\"/><?pi?>text</state>" },
        { "unknown entity parsed as markup",   "<state><PARAM id=\"tone\" value=\"5\"/>&<x a=\"&#x1;\"/></state>" },
        { "text ending in &#x",                "<state><PARAM id=\"tone\" value=\"5\"/>&#x" },
        { "attribute ending in &#x12",         "<state><PARAM id=\"tone\" value=\"5\" x=\"&#x12" },
        { "repeated attribute",                "<state><PARAM id=\"tone\" value=\"5\" value=\"6\"/></state>" },
        { "base64 attribute of size -1",       "<state><PARAM id=\"tone\" value=\"5\" base64:x=\"-1.2\"/></state>" },
        { "base64 attribute, well formed",     "<state><PARAM id=\"tone\" value=\"5\" base64:x=\"" + base64Six + "\"/></state>" },
        { "more than 256 nodes",               "<state>" + repeat ("<PARAM id=\"tone\" value=\"5\"/>", 300) + "</state>" },
        { "overlong encoding of <",            "<state>\xc0\xbcPARAM id=\"tone\" value=\"5\"/></state>" },
        { "stray continuation byte",           "<state><PARAM id=\"tone\" value=\"5\" x=\"\xbc\"/></state>" },
        { "truncated sequence",                "<state><PARAM id=\"tone\" value=\"5\" x=\"\xe2\x82\"/></state>" },
        { "surrogate code point",              "<state><PARAM id=\"tone\" value=\"5\" x=\"\xed\xa0\x80\"/></state>" },
    };

    QuarnAudioProcessor processor;
    setValues (processor, nonDefaultValues);
    const auto before = save (processor);

    for (const auto& [name, document] : cases)
    {
        SCOPED_TRACE (name);
        load (processor, before);
        load (processor, blockFor (document));
        EXPECT_EQ (save (processor), before);
    }
}

TEST (SavedState, OrdinaryDocumentsPassTheSafetyChecksAndReopen)
{
    std::string children, nested;

    for (int i = 0; i < 200; ++i)
        children += "<EXTRA n=\"" + std::to_string (i) + "\"/>";

    // 240 levels: with the root and the nine parameters, near the most nodes a tree may have.
    for (int i = 0; i < 240; ++i)
        nested = "<level n=\"" + std::to_string (i) + "\">" + nested + "</level>";

    const std::string documents[] =
    {
        "<state><PARAM id=\"tone\" value=\"5\"/>" + children + "</state>",
        "<state><PARAM id=\"tone\" value=\"5\"/>" + nested + "</state>",
        "<state><PARAM id=\"tone\" value=\"5\" note=\"Grüße, ☃, \xf0\x9f\x8e\xb9\"/></state>",
        "<state><!-- a comment --><PARAM id=\"tone\" value=\"5\"/><![CDATA[<<<]]></state>",
        "\n <?xml version=\"1.0\"?>\n<state><PARAM id=\"tone\" value=\"5\"/></state>",
        "<state><PARAM id=\"tone\" value=\"5\" x=\"&#x41;&#65;&amp;&lt;&gt;&quot;&apos;\"/></state>",
    };

    for (const auto& document : documents)
    {
        SCOPED_TRACE (document);
        QuarnAudioProcessor processor;
        load (processor, blockFor (document));
        EXPECT_FLOAT_EQ (getCurrentValue (processor.treeState, "tone"), 5.0f);

        QuarnAudioProcessor reopened;
        load (reopened, save (processor));
        EXPECT_FLOAT_EQ (getCurrentValue (reopened.treeState, "tone"), 5.0f);
    }
}

TEST (SavedState, ValuesThatReadAsNaNReadAsZero)
{
    QuarnAudioProcessor processor;
    setValues (processor, nonDefaultValues);
    load (processor, blockFor ("<state><PARAM id=\"tone\" value=\"nan\"/><PARAM id=\"unison\" value=\"-nan\"/>"
                               "<PARAM id=\"attack\" value=\"NaN\"/></state>"));

    auto expected = nonDefaultValues;
    expected["tone"] = 0.0f;
    expected["unison"] = 4.0f;
    expected["attack"] = 0.0f;
    expectValues (currentValues (processor), expected);
}
