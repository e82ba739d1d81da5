#include "../../source/plugin/XmlParserGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    /** A state block laid out as the framework writes one: magic number, length field, text. */
    std::string blockOf (int lengthField, const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (lengthField);
        out.write (text.data(), text.size());
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }

    std::string repeated (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    }

    juce::ValueTree parsed (const std::string& document)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (document.data(), (int) document.size()));
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    /** A tree of one node with the given number of properties, each holding the given value. */
    juce::ValueTree treeWith (int numProperties, const juce::String& value)
    {
        juce::ValueTree tree ("state");

        for (int i = 0; i < numProperties; ++i)
            tree.setProperty ("p" + juce::String (i), value, nullptr);

        return tree;
    }

    bool savesAsADocumentThatMayBeParsed (const juce::ValueTree& tree)
    {
        juce::MemoryBlock saved;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), saved);
        return isSafeToParse (getDocumentBytes (saved.getData(), (int) saved.getSize()));
    }

    /** A tree of the processor's kind with the given number of nodes, flat or nested. */
    juce::ValueTree treeOf (int numNodes, bool nested)
    {
        juce::ValueTree root ("state");
        auto parent = root;

        for (int i = 1; i < numNodes; ++i)
        {
            juce::ValueTree child ("PARAM", { { "id", "n" + juce::String (i) }, { "value", i } });
            parent.appendChild (child, nullptr);

            if (nested)
                parent = child;
        }

        return root;
    }
}

TEST (XmlParserGuard, DocumentBytesAreWhatTheFrameworksDecoderReads)
{
    struct Case { const char* name; std::string block; std::string document; };
    const Case cases[] =
    {
        { "the whole text",                 blockOf (7, std::string ("<state/", 7) + '\0'), "<state/" },
        { "cut to the length field",        blockOf (3, "<state/>"),                       "<st" },
        { "cut to the block",               blockOf (1000, "<state/>"),                    "<state/>" },
        { "cut at the first zero",          blockOf (8, std::string ("<st\0ate/", 8)),     "<st" },
        { "a length of zero",               blockOf (0, "<state/>"),                       "" },
        { "a negative length",              blockOf (-5, "<state/>"),                      "" },
        { "the header alone",               blockOf (8, ""),                               "" },
        { "less than a header",             std::string ("VC2!\x08", 5),                   "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (getDocumentBytes (c.block.data(), (int) c.block.size()), c.document);
    }
}

TEST (XmlParserGuard, RefusesWhatHarmsTheParserAndPassesEverythingElse)
{
    const std::pair<std::string, bool> cases[] =
    {
        { "<state><PARAM id=\"tone\" value=\"5\"/></state>",                        true },
        { "",                                                                       true },
        { " \n<?xml version=\"1.0\" encoding=\"UTF-8\"?><state/>",                  true },
        { "<state/><?pi?>",                                                         false },
        { "<?xml version=\"1.0\"?><state><?pi?>text</state>",                       false },
        { "<!DOCTYPE state><state/>",                                               false },
        { "<state x=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41;\"/>",                    true },
        { "<state x=\"&a;\"/>",                                                     false },
        { "<state>&<x/></state>",                                                   false },
        { "<state x=\"&#x",                                                         false },
        { "<state x=\"&#x12345678",                                                 false },
        { "<state x=\"&#x41;\"",                                                    true },
        { "<state base64:x=\"AA\"/>",                                               false },
        { "<state><a></",                                                           false },
        { "<state><a></a",                                                          false },
        { "<state><a></a></state",                                                  false },
        { "<state><a></a></state>",                                                 true },
        { "<state><a></a>text",                                                     true },
        { std::string (513, '<'),                                                   true },
        { std::string (514, '<'),                                                   false },
        { std::string (1026, '='),                                                  true },
        { std::string (1027, '='),                                                  false },
        { "<state x=\"" + repeated ("&amp;", 16) + "\"/>",                             true },
        { "<state x=\"" + repeated ("&amp;", 17) + "\"/>",                             false },
        { "<state x=\"\xc2\xa9 \xe2\x98\x83 \xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf\"/>", true },
        { "<state x=\"\xc0\xbc\"/>",                                                false },   // overlong '<'
        { "<state x=\"\xe0\x80\xbc\"/>",                                            false },   // overlong '<'
        { "<state x=\"\xed\xa0\x80\"/>",                                            false },   // surrogate
        { "<state x=\"\xf4\x90\x80\x80\"/>",                                        false },   // above U+10FFFF
        { "<state x=\"\xe2\x82\"/>",                                                false },   // truncated
        { "<state x=\"\xbc\"/>",                                                    false },   // stray continuation
        { "<state x=\"\xff\"/>",                                                    false },
        { "<state x=\"\xe2\x82",                                                    false },   // truncated at the end
    };

    for (const auto& [document, safe] : cases)
        EXPECT_EQ (isSafeToParse (document), safe) << document;
}

TEST (XmlParserGuard, FindsAPropertyNamedTwiceAtAnyDepth)
{
    const std::pair<const char*, bool> cases[] =
    {
        { "<state a=\"1\" b=\"1\"><PARAM id=\"x\" value=\"1\"/></state>",   false },
        { "<state a=\"1\" a=\"2\"/>",                                       true },
        { "<state><PARAM id=\"x\" value=\"1\" value=\"2\"/></state>",       true },
        { "<state><a><b><c x=\"1\" y=\"2\" x=\"3\"/></b></a></state>",      true },
        { "<state><a x=\"1\"/><b x=\"1\"/></state>",                        false },
    };

    for (const auto& [document, repeats] : cases)
    {
        const auto tree = parsed (document);
        ASSERT_TRUE (tree.isValid()) << document;
        EXPECT_EQ (repeatsAPropertyName (tree), repeats) << document;
    }
}

// The bounds on a loaded tree and the bounds on a document fit together: the largest trees that
// may be loaded save as documents that may be parsed.
TEST (XmlParserGuard, EveryTreeThatMayBeTakenSavesAsADocumentThatMayBeParsed)
{
    for (const auto nested : { false, true })
    {
        SCOPED_TRACE (nested ? "nested" : "flat");
        EXPECT_TRUE (savesWithinTheBounds (treeOf (256, nested)));
        EXPECT_FALSE (savesWithinTheBounds (treeOf (257, nested)));
        EXPECT_TRUE (savesAsADocumentThatMayBeParsed (treeOf (256, nested)));
    }

    // A name="value" per property, the '=' in the values too, and the XML declaration's two; a
    // reference for each character that saving escapes, which loading may have read as itself.
    const std::pair<juce::ValueTree, bool> trees[] =
    {
        { treeWith (1024, "1"),                     true },
        { treeWith (1025, "1"),                     false },
        { treeWith (512, "="),                      true },
        { treeWith (513, "="),                      false },
        { treeWith (16, "\""),                      true },
        { treeWith (17, "\""),                      false },
        { treeWith (1, juce::String::repeatedString (juce::String::charToString (0xe9), 16)), true },
        { treeWith (1, juce::String::repeatedString (juce::String::charToString (0xe9), 17)), false },
    };

    for (const auto& [tree, taken] : trees)
    {
        SCOPED_TRACE (tree.toXmlString().substring (0, 200).toStdString());
        EXPECT_EQ (savesWithinTheBounds (tree), taken);

        if (taken)
        {
            EXPECT_TRUE (savesAsADocumentThatMayBeParsed (tree));
        }
    }
}
