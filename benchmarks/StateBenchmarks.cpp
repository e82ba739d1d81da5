#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// A host loading a state into the built bundle and saving it again, as it does when a project
// opens and is saved: the plug-in's own state, and crafted states of about 4 MB, refused or at
// the largest the plug-in takes. Each must cost about what its size does, not its square.
namespace
{
    using Bytes = std::vector<std::uint8_t>;
    constexpr size_t craftedSize = 4'000'000;

    void append (Bytes& bytes, const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
    }

    void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    /** A count as the value tree's stream writes it: a byte of length, then 4 bytes. */
    void appendCount (Bytes& bytes, std::uint32_t count)
    {
        bytes.push_back (4);
        appendLittleEndian (bytes, count, 4);
    }

    /** The processor's block for a document, as the framework lays it out. */
    Bytes blockFor (const std::string& document)
    {
        Bytes block { 0x56, 0x43, 0x32, 0x21 };
        appendLittleEndian (block, document.size() + 1, 4);
        append (block, document);
        block.push_back (0);
        return block;
    }

    /** A block and the framework's trailer around the given private data. */
    Bytes withTrailer (Bytes block, const Bytes& privateData)
    {
        appendLittleEndian (block, 0, 8);
        block.insert (block.end(), privateData.begin(), privateData.end());
        appendLittleEndian (block, privateData.size(), 8);
        append (block, "JUCEPrivateData");
        return block;
    }

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // The trailer of a state with no bypass: its tree with one property.
    const Bytes plainPrivateData { 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0,
                                   1, 1, 'B', 'y', 'p', 'a', 's', 's', 0, 1, 1, 3, 0 };

    /** Differently named properties, each true, in one tree, up to the crafted size. */
    Bytes privateDataOfManyProperties()
    {
        Bytes tree;
        append (tree, std::string ("JUCEPrivateData") + '\0');
        appendCount (tree, 0);
        std::uint32_t numProperties = 0;

        while (tree.size() < craftedSize)
        {
            append (tree, "p" + std::to_string (numProperties++) + '\0');
            tree.insert (tree.end(), { 1, 1, 2 });
        }

        for (int i = 0; i < 4; ++i)
            tree[17 + (size_t) i] = (std::uint8_t) (numProperties >> (8 * i));

        tree.push_back (0);
        return tree;
    }

    /** 64 trees of 64 properties each, the most the plug-in reads, their strings filling the crafted size. */
    Bytes privateDataAtTheBounds()
    {
        const auto stringSize = craftedSize / (64 * 64);
        Bytes tree;

        for (int node = 0; node < 64; ++node)
        {
            append (tree, std::string ("JUCEPrivateData") + '\0');
            appendCount (tree, 64);

            for (int i = 0; i < 64; ++i)
            {
                append (tree, (i == 0 ? std::string ("Bypass") : "p" + std::to_string (i)) + '\0');
                appendCount (tree, (std::uint32_t) stringSize + 1);
                tree.push_back (5);
                append (tree, std::string (stringSize - 1, '1') + '\0');
            }

            appendCount (tree, node == 0 ? 63 : 0);
        }

        return tree;
    }

    /** A <state> element with differently named attributes up to the crafted size. */
    std::string documentOfManyAttributes()
    {
        auto document = declaration + "<state";

        for (int i = 0; document.size() < craftedSize; ++i)
            document += " a" + std::to_string (i) + "=\"0\"";

        return document + "/>";
    }

    /** The most attributes the plug-in keeps on one element, their values filling the crafted size. */
    std::string documentAtTheBounds()
    {
        constexpr int numAttributes = 1000;
        const std::string value (craftedSize / numAttributes, '1');
        auto document = declaration + "<state";

        for (int i = 0; i < numAttributes; ++i)
            document += " a" + std::to_string (i) + "=\"" + value + "\"";

        return document + "/>";
    }

    /** An attribute whose value is entity references up to the crafted size. */
    std::string documentOfManyEntities()
    {
        auto document = declaration + "<state a=\"";

        while (document.size() < craftedSize)
            document += "&amp;";

        return document + "\"/>";
    }

    /** The most entity references the plug-in reads, each after a long value: the framework's
        parser appends each to the value read so far, which it copies whole every time.
    */
    std::string documentOfEntitiesAtTheBounds()
    {
        auto document = declaration + "<state a=\"" + std::string (craftedSize, '1');

        for (int i = 0; i < 16; ++i)
            document += "&amp;1";

        return document + "\"/>";
    }

    /** Elements nested as deep as the plug-in reads, then a close tag with no end. */
    std::string documentOfACloseTagThatNeverEnds()
    {
        auto document = declaration + "<state>";

        for (int i = 0; i < 255; ++i)
            document += "<a>";

        return document + "</" + std::string (craftedSize, 'x');
    }

    using StateMaker = Bytes (*) (quarn::vst3host::PluginInstance&);

    /** Loads the state into a default instance and saves it again. */
    void loadAndSaveState (benchmark::State& state, StateMaker makeState)
    {
        const quarn::vst3host::Module module (QUARN_BUNDLE_PATH);
        quarn::vst3host::PluginInstance instance (module);
        const auto bytes = makeState (instance);

        for (auto _ : state)
        {
            instance.setState (bytes);
            benchmark::DoNotOptimize (instance.getState());
        }

        state.counters["MB"] = (double) bytes.size() / 1.0e6;
    }

    Bytes ownState (quarn::vst3host::PluginInstance& instance)  { return instance.getState(); }
    Bytes manyProperties (quarn::vst3host::PluginInstance&)      { return withTrailer (blockFor (declaration + "<state/>"), privateDataOfManyProperties()); }
    Bytes propertiesAtTheBounds (quarn::vst3host::PluginInstance&) { return withTrailer (blockFor (declaration + "<state/>"), privateDataAtTheBounds()); }
    Bytes manyAttributes (quarn::vst3host::PluginInstance&)      { return withTrailer (blockFor (documentOfManyAttributes()), plainPrivateData); }
    Bytes attributesAtTheBounds (quarn::vst3host::PluginInstance&) { return withTrailer (blockFor (documentAtTheBounds()), plainPrivateData); }
    Bytes closeTagThatNeverEnds (quarn::vst3host::PluginInstance&) { return withTrailer (blockFor (documentOfACloseTagThatNeverEnds()), plainPrivateData); }
    Bytes manyEntities (quarn::vst3host::PluginInstance&)        { return withTrailer (blockFor (documentOfManyEntities()), plainPrivateData); }
    Bytes entitiesAtTheBounds (quarn::vst3host::PluginInstance&) { return withTrailer (blockFor (documentOfEntitiesAtTheBounds()), plainPrivateData); }
}

BENCHMARK_CAPTURE (loadAndSaveState, own_state, ownState)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, private_data_of_many_properties, manyProperties)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, private_data_at_the_bounds, propertiesAtTheBounds)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, document_of_many_attributes, manyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, document_at_the_bounds, attributesAtTheBounds)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, document_of_many_entities, manyEntities)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, document_of_entities_at_the_bounds, entitiesAtTheBounds)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveState, document_of_a_close_tag_that_never_ends, closeTagThatNeverEnds)->Unit (benchmark::kMillisecond);
