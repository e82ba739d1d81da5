/*  Writes the factory bank into the LV2 bundle as LV2 presets, so that LV2 hosts list the same
    named sounds as the VST3 presets made from the same table.

    Usage: quarn-lv2-presets TABLE BUNDLE URI
    TABLE is the tab-separated factory bank (a header row: name, category, character, instrument,
    tags, then the parameter IDs; one preset a row, the values in each parameter's own units). Each preset's state
    is the processor's own saved state with the row's values set, in the framework's base64 form,
    as the LV2 client saves and restores it (<URI>:StateString). It writes BUNDLE/presets.ttl and
    adds each preset to BUNDLE/manifest.ttl, which the framework's helper has just written.
*/

#include "../../source/plugin/QuarnAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    struct Preset
    {
        juce::String name, character;
        std::vector<std::pair<juce::String, float>> values;
    };

    std::vector<Preset> readTable (const juce::File& table)
    {
        juce::StringArray lines;
        table.readLines (lines);
        lines.removeEmptyStrings();

        if (lines.isEmpty())
            throw std::runtime_error ("the table is empty");

        const auto header = juce::StringArray::fromTokens (lines[0], "\t", "");

        if (header.size() < 6 || header[0] != "name" || header[1] != "category" || header[2] != "character"
            || header[3] != "instrument" || header[4] != "tags")
            throw std::runtime_error ("the table's header is not name, category, character, instrument, tags, then parameter IDs");

        std::vector<Preset> presets;

        for (int row = 1; row < lines.size(); ++row)
        {
            const auto cells = juce::StringArray::fromTokens (lines[row], "\t", "");

            if (cells.size() != header.size())
                throw std::runtime_error ("row " + std::to_string (row + 1) + " has " + std::to_string (cells.size())
                                          + " cells, not " + std::to_string (header.size()));

            Preset preset { cells[0], cells[2], {} };

            for (int column = 5; column < header.size(); ++column)
                preset.values.emplace_back (header[column], cells[column].getFloatValue());

            presets.push_back (std::move (preset));
        }

        return presets;
    }

    /** The preset's URI: the plug-in's, then /presets/ and the name in lower case, words joined by '-'. */
    juce::String presetUri (const juce::String& pluginUri, const juce::String& name)
    {
        juce::String slug;

        for (const auto c : name.toLowerCase())
            slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));

        while (slug.contains ("--"))
            slug = slug.replace ("--", "-");

        return pluginUri + "/presets/" + slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
    }

    juce::String turtleString (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String stateOf (const Preset& preset)
    {
        QuarnAudioProcessor processor;

        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.treeState.getParameter (id);

            if (parameter == nullptr)
                throw std::runtime_error ("no parameter " + id.toStdString());

            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state.toBase64Encoding();
    }

    /** Writes the text to the end of the file, or in place of it, as File::appendText and
        replaceWithText write it (UTF-8, lines ending in CR LF), and checks that the file then holds
        all of it: those answer success for a write cut short (a full disk, a file size limit), as
        the last of a FileOutputStream's writes happens in its destructor and its status tells
        only of writes that fail outright. A file replaced is written beside it first and moved
        into place.
    */
    void writeText (const juce::File& file, const juce::String& text, bool append)
    {
        const auto target = append ? file : file.getSiblingFile (file.getFileName() + ".partial");
        const auto cannotWrite = [&target] { return std::runtime_error ("cannot write all of " + target.getFullPathName().toStdString()); };

        if (! append && target.exists() && ! target.deleteFile())
            throw cannotWrite();

        {
            // A stream on a file that exists writes at its end.
            juce::FileOutputStream stream (target);

            if (! stream.openedOk() || ! stream.writeText (text, false, false, "\r\n"))
                throw cannotWrite();

            stream.flush();

            if (stream.getStatus().failed() || target.getSize() != stream.getPosition())
                throw cannotWrite();
        }

        if (! append && ! target.moveFileTo (file))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: quarn-lv2-presets TABLE BUNDLE URI" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File table (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::String uri (argv[3]);

    try
    {
        juce::String presets, manifest;
        // The presets' one state property, described as the LV2 schemas want every property used.
        presets << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                   "@prefix owl:   <http://www.w3.org/2002/07/owl#> .\n"
                   "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                   "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                   "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                   "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
                   "\n"
                   "<" << uri << ":StateString>\n"
                   "\ta rdf:Property , owl:DatatypeProperty ;\n"
                   "\trdfs:label \"state\" ;\n"
                   "\trdfs:comment \"The plug-in's whole state, as its LV2 state interface saves it.\" ;\n"
                   "\trdfs:range xsd:string .\n";

        for (const auto& preset : readTable (table))
        {
            const auto presetId = "<" + presetUri (uri, preset.name) + ">";

            manifest << "\n" << presetId << "\n"
                        "\ta pset:Preset ;\n"
                        "\tlv2:appliesTo <" << uri << "> ;\n"
                        "\trdfs:seeAlso <presets.ttl> .\n";

            presets << "\n" << presetId << "\n"
                       "\ta pset:Preset ;\n"
                       "\tlv2:appliesTo <" << uri << "> ;\n"
                       "\trdfs:label " << turtleString (preset.name) << " ;\n"
                       "\trdfs:comment " << turtleString (preset.character) << " ;\n"
                       "\tstate:state [\n"
                       "\t\t<" << uri << ":StateString> " << turtleString (stateOf (preset)) << "\n"
                       "\t] .\n";
        }

        writeText (bundle.getChildFile ("presets.ttl"), presets, false);
        writeText (bundle.getChildFile ("manifest.ttl"), manifest, true);

        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "quarn-lv2-presets: " << table.getFullPathName() << ": " << e.what() << std::endl;
        return 1;
    }
}
