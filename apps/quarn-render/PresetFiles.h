#pragma once

#include "PendingFile.h"

#include <vst3host/PluginInstance.h>

#include <vector>

/** Loads a .vstpreset file as a host does (see quarn::vstpreset::loadPreset). A file that is not
    a preset of this plug-in's processor throws RenderError (preset file) naming the reason; a
    component state the plug-in does not take is reported as --state reports it.
*/
void loadPresetFile (const quarn::vst3host::Module& module, quarn::vst3host::PluginInstance& plugIn, const juce::File& file);

/** Applies the settings to the plug-in and writes its state as a preset with the given name. */
void savePresetFile (const quarn::vst3host::Module& module, quarn::vst3host::PluginInstance& plugIn,
                     const std::vector<quarn::vst3host::ParameterChange>& settings,
                     const PendingFile& file, const juce::String& name);
