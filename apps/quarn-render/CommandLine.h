#pragma once

#include "ParameterSetting.h"

#include <vector>

/** Everything the command line asks for. Files not given are juce::File{}. Without a MIDI file
    the tool only saves a preset (--save-preset) or lists the installed ones (--list-presets).
*/
struct RenderOptions
{
    juce::File midiFile, outputFile, pictureFile, bundle, stateFile, savePresetFile;
    juce::String preset, presetName;  // --preset: a file's path or an installed preset's name
    double sampleRate = 48000.0;
    int blockSize = 512;
    int bitDepth = 24;
    double maxSeconds = 4 * 3600.0;
    std::vector<ParameterSetting> settings;
    bool showHelp = false, showManualPage = false, listPresets = false;
};

/** Reads the arguments (without the program name); throws RenderError (usage) naming the
    first one that is wrong. Relative paths are taken from the current directory.
*/
RenderOptions parseCommandLine (const juce::StringArray& arguments);
