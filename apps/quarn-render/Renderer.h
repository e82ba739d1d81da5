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

/** Takes the render's output in order, as soon as it is known to belong to the render. */
using OutputCallback = std::function<void (const float* left, const float* right, int numSamples)>;

/** The longest a render of the schedule can be: to its last note-off plus the longest tail. */
juce::int64 getLongestRender (const MidiSchedule& schedule, double sampleRate);

/** Plays a schedule through a plug-in, block by block and as fast as it goes, the way a host
    renders offline: the settings go to the controller and, with the first block, to the processor;
    notes go in as VST3 note events and controllers through the plug-in's MIDI mapping. Hands the
    stereo output, up to the end that RenderEnd decides, to the output callback block by block,
    so that memory does not grow with the render's length. Throws RenderError (renderFailed) if
    the plug-in refuses to process.
*/
void render (quarn::vst3host::PluginInstance& plugIn,
             const MidiSchedule& schedule,
             const std::vector<quarn::vst3host::ParameterChange>& settings,
             const RenderSettings& renderSettings,
             const ProgressCallback& progress,
             const OutputCallback& output);
