/*
    quarn-preset-bank BUNDLE TABLE.tsv OUTPUT-FOLDER

    Writes one .vstpreset file per row of the preset table into OUTPUT-FOLDER, through the built
    bundle as a host would make them: each preset starts from a fresh instance, its values are set
    through the controller and sent to the processor, and the file holds the component's and the
    controller's states as the plug-in gives them, so it always agrees with the state format.
    Every value must be one the plug-in shows as itself (inside the range and on the step), and
    the folder ends up holding exactly the table's presets.
*/

#include <vstpreset/PresetHost.h>
#include <vstpreset/PresetTable.h>

#include <vst3host/HostError.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace
{
    namespace fs = std::filesystem;
    using namespace quarn;

    vstpreset::Bytes makePreset (const vst3host::Module& module, const vstpreset::PresetTableRow& row)
    {
        vst3host::PluginInstance plugIn (module);
        std::vector<vst3host::ParameterChange> changes;

        for (const auto& [id, valueText] : row.values)
        {
            try
            {
                changes.push_back (vstpreset::toParameterChange (plugIn, id, valueText));
            }
            catch (const vst3host::HostError& error)
            {
                throw vst3host::HostError ("preset \"" + row.info.name + "\": " + error.what());
            }
        }

        vstpreset::applyParameterChanges (plugIn, changes);
        return vstpreset::writePreset (vstpreset::capturePreset (module, plugIn, row.info), true);
    }

    void writeFile (const fs::path& file, const vstpreset::Bytes& bytes)
    {
        const auto temporary = fs::path (file).concat (".part");

        {
            std::ofstream stream (temporary, std::ios::binary | std::ios::trunc);
            stream.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

            if (! stream.flush())
                throw std::runtime_error ("cannot write " + temporary.string());
        }

        fs::rename (temporary, file);
    }
}

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: quarn-preset-bank BUNDLE TABLE.tsv OUTPUT-FOLDER" << std::endl;
        return 2;
    }

    try
    {
        const auto rows = vstpreset::readPresetTable (argv[2]);
        const fs::path folder (argv[3]);
        const vst3host::Module module (argv[1]);

        fs::create_directories (folder);
        std::set<fs::path> written;

        for (const auto& row : rows)
        {
            const auto file = folder / vstpreset::toPresetFileName (row.info.name);

            if (! written.insert (file).second)
                throw std::runtime_error ("two presets share the file name " + file.filename().string());

            writeFile (file, makePreset (module, row));
        }

        // A preset taken out of the table leaves no file behind.
        for (const auto& entry : fs::directory_iterator (folder))
            if (written.count (entry.path()) == 0)
                fs::remove_all (entry.path());

        std::cout << "Wrote " << written.size() << " presets into " << folder.string() << std::endl;
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-preset-bank: " << error.what() << std::endl;
        return 1;
    }
}
