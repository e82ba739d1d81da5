#pragma once

#include "MidiSchedule.h"

#include <vst3host/PluginInstance.h>

#include <functional>
#include <vector>

/** How a render is driven. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
};

/** Called after every block with the samples rendered so far and the length planned. */
using ProgressCallback = std::function<void (juce::int64 rendered, juce::int64 planned)>;

/** Plays a schedule through a plug-in, block by block and as fast as it goes, the way a host
    renders offline: the settings go to the controller and, with the first block, to the processor;
    notes go in as VST3 note events and controllers through the plug-in's MIDI mapping. Returns the
    stereo output up to the end that RenderEnd decides. Throws RenderError (renderFailed) if the
    plug-in refuses to process.
*/
juce::AudioBuffer<float> render (quarn::vst3host::PluginInstance& plugIn,
                                 const MidiSchedule& schedule,
                                 const std::vector<quarn::vst3host::ParameterChange>& settings,
                                 const RenderSettings& renderSettings,
                                 const ProgressCallback& progress);
