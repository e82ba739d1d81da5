#pragma once

#include "ParameterSetting.h"

#include <vst3host/PluginInstance.h>

#include <vector>

/** Loads a saved state, the bytes a host stores for the component, as a host restores a project:
    into the component, then into the controller. Throws RenderError (parameters) if the file
    cannot be read or the plug-in refuses it (its component or its controller answers that it
    does not take it).
*/
void loadState (quarn::vst3host::PluginInstance& plugIn, const juce::File& stateFile);

/** Loads a component state as loadState does; `source` names it in messages, as in
    "State file PATH".
*/
void loadComponentState (quarn::vst3host::PluginInstance& plugIn, const std::vector<std::uint8_t>& state, const juce::String& source);

/** The parameter changes a host sends for the given settings: each ID found among the plug-in's
    parameters, each value checked against the range the plug-in reports and converted to the
    normalised value by the plug-in itself. Throws RenderError (parameters) for an unknown ID or
    a value out of range.
*/
std::vector<quarn::vst3host::ParameterChange> resolveSettings (const quarn::vst3host::PluginInstance& plugIn,
                                                              const std::vector<ParameterSetting>& settings);
