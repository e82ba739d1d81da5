#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The folders where VST3 hosts look for Quarn's presets (`Osterin/Quarn` in each of the
    platform's preset folders), in the order they are searched: the user's own first, then those
    for all users.
*/
juce::Array<juce::File> getPresetFolders();

/** The preset folders, one a line, for the help text. */
juce::String getPresetFolderList();

/** A preset found in the preset folders: the name and category its meta-information gives
    (the file's name if it has none), and its file.
*/
struct InstalledPreset
{
    juce::String name, category;
    juce::File file;
};

/** Every readable `.vstpreset` file in the preset folders and their subfolders, in the order of
    the folders and then by path; files that are not presets are left out.
*/
std::vector<InstalledPreset> findInstalledPresets();

/** The first installed preset whose name, or whose file's name without extension, is the given
    one (ignoring case). Throws RenderError (preset file) naming the folders if there is none.
*/
juce::File findInstalledPreset (const juce::String& name);

/** The installed presets, one a line: name, instrument category and file, separated by tabs. */
juce::String listInstalledPresets();

/** The preset file that --preset names: the given path if it is one (it ends in .vstpreset, holds
    a folder separator or exists), else the installed preset of that name.
*/
juce::File findPreset (const juce::String& fileOrName);
