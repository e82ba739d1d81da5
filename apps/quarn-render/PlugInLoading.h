#pragma once

#include <vst3host/PluginInstance.h>

#include <juce_core/juce_core.h>

#include <optional>

/** Loads the Quarn bundle as the tools play it: its module checked as an input file first (the
    system reads it itself, so a FIFO or a device in its place could stall the loading), then
    loaded, checked to be the Quarn of the tool's own version and an instrument with MIDI input
    and a stereo output. Throws RenderError (plug-in) naming the bundle and the problem; `tool`
    names the program in the message about another version.
*/
void loadQuarn (const juce::File& bundle, const juce::String& tool,
                std::optional<quarn::vst3host::Module>& module,
                std::optional<quarn::vst3host::PluginInstance>& plugIn);
