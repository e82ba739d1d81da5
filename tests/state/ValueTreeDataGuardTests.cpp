#include "../../source/plugin/ValueTreeDataGuard.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
    /** Bytes in the value tree's stream format, written piece by piece. */
    class Stream
    {
    public:
        /** A type or a property name, with its terminating zero. */
        Stream& name (const std::string& text)
        {
            bytes.insert (bytes.end(), text.begin(), text.end());
            bytes.push_back (0);
            return *this;
        }

        /** A count or a size, compressed as OutputStream::writeCompressedInt writes it. */
        Stream& count (int value)
        {
            juce::MemoryOutputStream out;
            out.writeCompressedInt (value);
            return raw (out);
        }

        /** A value as var::writeToStream writes it: its size, its marker and its bytes. */
        Stream& value (const juce::var& v)
        {
            juce::MemoryOutputStream out;
            v.writeToStream (out);
            return raw (out);
        }

        Stream& raw (std::initializer_list<int> values)
        {
            for (const auto v : values)
                bytes.push_back ((std::uint8_t) v);

            return *this;
        }

        /** A tree with no properties and no children, n times. */
        Stream& emptyTrees (int n)
        {
            for (int i = 0; i < n; ++i)
                name ("t").count (0).count (0);

            return *this;
        }

        /** A tree with the given number of properties named p0, p1, ..., each the int 1. */
        Stream& treeWithProperties (int numProperties)
        {
            name ("t").count (numProperties);

            for (int i = 0; i < numProperties; ++i)
                name ("p" + std::to_string (i)).value (1);

            return count (0);
        }

        std::vector<std::uint8_t> bytes;

    private:
        Stream& raw (const juce::MemoryOutputStream& out)
        {
            const auto* data = static_cast<const std::uint8_t*> (out.getData());
            bytes.insert (bytes.end(), data, data + out.getDataSize());
            return *this;
        }
    };

    // The lowest int, with and without the sign bit: InputStream::readCompressedInt negates the first.
    const std::initializer_list<int> negatedLowestInt { 0x84, 0, 0, 0, 0x80 };
    const std::initializer_list<int> lowestInt { 0x04, 0, 0, 0, 0x80 };

    /** The framework's trailer: its tree as the VST3 wrapper writes it. */
    std::vector<std::uint8_t> frameworkTrailer()
    {
        juce::ValueTree privateData ("JUCEPrivateData");
        privateData.setProperty ("Bypass", true, nullptr);
        juce::MemoryOutputStream out;
        privateData.writeToStream (out);
        const auto* data = static_cast<const std::uint8_t*> (out.getData());
        return { data, data + out.getDataSize() };
    }

    /** A tree nested the given number of deep. */
    Stream nestedTrees (int depth)
    {
        Stream s;

        for (int i = 1; i < depth; ++i)
            s.name ("t").count (0).count (1);

        s.emptyTrees (1);
        return s;
    }

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool safe;
        const char* readAs;   // what ValueTree::readFromData makes of a safe case, as XML
    };

    std::vector<Case> cases()
    {
        const auto flatTrees = [] (int numTrees) { return Stream().name ("root").count (0).count (numTrees - 1).emptyTrees (numTrees - 1); };

        return {
            { "the framework's own trailer", frameworkTrailer(), true, "<JUCEPrivateData Bypass=\"1\"/>" },
            { "nothing", {}, true, "" },
            { "an empty type", Stream().name ("").bytes, true, "" },

            // Properties, and the elements of arrays, at most 64 in one tree.
            { "64 properties", Stream().treeWithProperties (64).bytes, true, nullptr },
            { "65 properties", Stream().treeWithProperties (65).bytes, false, nullptr },
            { "a property count of billions", Stream().name ("t").count (0x7fffffff).bytes, false, nullptr },
            { "an array of 63 beside its property",
              Stream().name ("t").count (1).name ("a").count (2).raw ({ 7 }).count (63).raw ({ 0 }).bytes, true, nullptr },
            { "an array of 64 beside its property",
              Stream().name ("t").count (1).name ("a").count (2).raw ({ 7 }).count (64).bytes, false, nullptr },
            { "an array of billions", Stream().name ("t").count (1).name ("a").count (2).raw ({ 7 }).count (0x7fffffff).bytes, false, nullptr },

            // Trees, at most 64 in all, counted as their parents claim them.
            { "64 trees side by side", flatTrees (64).bytes, true, nullptr },
            { "65 trees side by side", flatTrees (65).bytes, false, nullptr },
            { "64 trees nested", nestedTrees (64).bytes, true, nullptr },
            { "65 trees nested", nestedTrees (65).bytes, false, nullptr },
            { "a child count of billions", Stream().name ("t").count (0).count (0x7fffffff).bytes, false, nullptr },

            // The reading stops at a child with an empty type, whatever follows it.
            { "a child with an empty type, then a property count of billions",
              Stream().name ("root").count (0).count (3).name ("a").count (0).count (0).name ("")
                      .name ("b").count (0x7fffffff).bytes,
              true, "<root><a/></root>" },
            { "a child with an empty type ends its parent only",
              Stream().name ("root").count (0).count (2)
                      .name ("a").count (0).count (2).name ("").name ("b").count (0).count (0)
                      .name ("c").count (0).count (0).bytes,
              true, "<root><a/><b/></root>" },

            // Counts below zero read as nothing.
            { "a negative property count, where reading the tree stops",
              Stream().name ("root").count (0).count (2).name ("a").count (-5).name ("b").count (0).count (0).bytes,
              true, "<root><a/><b/></root>" },
            { "a negative child count", Stream().name ("root").count (0).count (-5).bytes, true, "<root/>" },
            { "the lowest int as a property count", Stream().name ("t").raw (lowestInt).raw ({ 0 }).bytes, true, "<t/>" },
            { "a negative value size", Stream().name ("t").count (1).name ("p").count (-3).count (0).bytes, true, "<t p=\"\"/>" },

            // The count that the framework would negate past the range of int, wherever it stands.
            { "the negated lowest int as a property count", Stream().name ("JUCEPrivateData").raw (negatedLowestInt).raw ({ 0 }).bytes, false, nullptr },
            { "the negated lowest int as a child count", Stream().name ("t").count (0).raw (negatedLowestInt).bytes, false, nullptr },
            { "the negated lowest int as a value size", Stream().name ("t").count (1).name ("p").raw (negatedLowestInt).bytes, false, nullptr },
            { "the negated lowest int as an array size",
              Stream().name ("t").count (1).name ("a").count (2).raw ({ 7 }).raw (negatedLowestInt).bytes, false, nullptr },

            // Binary data is allocated at the size it claims; a string is read as far as the bytes go.
            { "binary data that fits", Stream().name ("t").count (1).name ("b").count (4).raw ({ 8, 1, 2, 3 }).count (0).bytes, true, nullptr },
            { "binary data claiming more than remains", Stream().name ("t").count (1).name ("b").count (0x7fffffff).raw ({ 8 }).bytes, false, nullptr },
            { "a string claiming more than remains",
              Stream().name ("t").count (1).name ("s").count (0x7fffffff).raw ({ 5, 'a', 'b' }).bytes, true, "<t s=\"ab\"/>" },
        };
    }
}

TEST (ValueTreeDataGuard, PassesWhatTheFrameworkReadsSafelyAndRefusesTheRest)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isSafeToReadAsValueTree (c.bytes.data(), c.bytes.size()), c.safe);
    }
}

// The cases passed are read by the framework itself, which gives the trees named.
TEST (ValueTreeDataGuard, CasesPassedReadAsNamed)
{
    for (const auto& c : cases())
    {
        if (! c.safe || c.readAs == nullptr)
            continue;

        SCOPED_TRACE (c.name);
        const auto tree = juce::ValueTree::readFromData (c.bytes.data(), c.bytes.size());
        const auto xml = tree.isValid() ? tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
        EXPECT_EQ (xml.trim(), juce::String (c.readAs));
    }
}
