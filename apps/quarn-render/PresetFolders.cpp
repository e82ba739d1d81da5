#include "PresetFolders.h"

#include "InputFile.h"
#include "RenderError.h"

#include <vstpreset/PresetFile.h>

namespace
{
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
}

juce::Array<juce::File> getPresetFolders()
{
    juce::Array<juce::File> folders;

   #if JUCE_WINDOWS
    const auto environment = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };

    folders.add (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VST3 Presets"));

    for (const auto* variable : { "APPDATA", "PROGRAMDATA" })
        if (environment (variable).isNotEmpty())
            folders.add (juce::File (environment (variable)).getChildFile ("VST3 Presets"));
   #else
    folders.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile ("presets"));
    folders.add (juce::File ("/usr/share/vst3/presets"));
    folders.add (juce::File ("/usr/local/share/vst3/presets"));
   #endif

    for (auto& folder : folders)
        folder = folder.getChildFile ("Osterin").getChildFile ("Quarn");

    return folders;
}

juce::String getPresetFolderList()
{
    juce::String list;

    for (const auto& folder : getPresetFolders())
        list << "  " << folder.getFullPathName() << "\n";

    return list;
}

std::vector<InstalledPreset> findInstalledPresets()
{
    std::vector<InstalledPreset> presets;

    for (const auto& folder : getPresetFolders())
    {
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.vstpreset");
        files.sort();

        for (const auto& file : files)
        {
            // Read as a named preset is: a FIFO or a device among them is passed over unopened.
            std::vector<std::uint8_t> bytes;

            try
            {
                bytes = readInputFile (file, InputFileKinds::presetFile);
            }
            catch (const RenderError&)
            {
                continue;
            }

            const auto reading = quarn::vstpreset::readPreset (bytes);

            if (! reading.preset)
                continue;

            const auto& info = reading.preset->info;
            presets.push_back ({ info.name.empty() ? file.getFileNameWithoutExtension() : fromUtf8 (info.name),
                                 fromUtf8 (info.instrument), file });
        }
    }

    return presets;
}

juce::File findInstalledPreset (const juce::String& name)
{
    for (const auto& preset : findInstalledPresets())
        if (preset.name.equalsIgnoreCase (name) || preset.file.getFileNameWithoutExtension().equalsIgnoreCase (name))
            return preset.file;

    throw RenderError (ExitCode::presetFile, "No preset named \"" + name + "\" is installed; the preset folders are\n"
                                             + getPresetFolderList() + "(--list-presets lists what they hold)");
}

juce::String listInstalledPresets()
{
    juce::String list;

    for (const auto& preset : findInstalledPresets())
        list << preset.name << "\t" << preset.category << "\t" << preset.file.getFullPathName() << "\n";

    return list;
}

juce::File findPreset (const juce::String& fileOrName)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (fileOrName);

    if (fileOrName.endsWithIgnoreCase (".vstpreset") || fileOrName.containsAnyOf ("/\\") || file.exists())
        return file;

    return findInstalledPreset (fileOrName);
}
