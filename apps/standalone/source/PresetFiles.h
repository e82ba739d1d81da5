#pragma once

#include "plugin/QuarnAudioProcessor.h"

#include <vstpreset/PresetFile.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace quarn::standalone
{

/** The component state that Quarn's VST3 plug-in gives a host, and so the one a `.vstpreset`
    file carries: the processor's own state followed by the framework's VST3 client's trailer
    (eight zero bytes, its private data, their size and "JUCEPrivateData"). The plug-in has no
    bypass parameter, so the private data holds the bypass, which the app leaves off.
*/
vstpreset::Bytes getComponentState (juce::AudioProcessor& processor);

/** The processor's own state within a component state: the bytes before the trailer, or the
    whole block where it has none. Empty when the trailer claims more bytes than the block holds,
    which the plug-in refuses as a whole.
*/
vstpreset::Bytes getProcessorState (const vstpreset::Bytes& componentState);

/** Loads a `.vstpreset` file's bytes into the processor as the VST3 plug-in loads them. Returns
    an empty string when it did, else why not (the file is not a preset, is another plug-in's, or
    holds a state the processor does not take); the processor is then unchanged.
*/
juce::String loadPreset (QuarnAudioProcessor& processor, const vstpreset::Bytes& file, const std::string& classId);

/** The bytes of a `.vstpreset` file of the processor's current settings, named `name`, for the
    processor class `classId`: the same layout as the factory presets', as a user's preset.
*/
vstpreset::Bytes savePreset (QuarnAudioProcessor& processor, const std::string& classId, const std::string& name);

} // namespace quarn::standalone
