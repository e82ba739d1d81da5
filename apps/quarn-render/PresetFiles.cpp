#include "PresetFiles.h"

#include "InputFile.h"
#include "PluginSettings.h"
#include "RenderError.h"

#include <vst3host/MemoryStream.h>
#include <vstpreset/PresetHost.h>

namespace
{
    [[noreturn]] void fail (const juce::File& file, const juce::String& problem)
    {
        throw RenderError (ExitCode::presetFile, "Preset " + file.getFullPathName() + " is not a Quarn preset: " + problem);
    }
}

void loadPresetFile (const quarn::vst3host::Module& module, quarn::vst3host::PluginInstance& plugIn, const juce::File& file)
{
    const auto reading = quarn::vstpreset::readPreset (readInputFile (file, InputFileKinds::presetFile));

    if (! reading.preset)
        fail (file, reading.problem);

    const juce::String classId (quarn::vstpreset::getProcessorClassId (module));
    const juce::String presetClassId (reading.preset->classId);

    if (! presetClassId.equalsIgnoreCase (classId))
        fail (file, "it belongs to another plug-in (class ID " + presetClassId + ", not " + classId + ")");

    loadComponentState (plugIn, reading.preset->componentState, "The component state in preset " + file.getFullPathName());

    if (reading.preset->controllerState)
        plugIn.getController()->setState (Steinberg::owned (new quarn::vst3host::MemoryStream (*reading.preset->controllerState)));
}

void savePresetFile (const quarn::vst3host::Module& module, quarn::vst3host::PluginInstance& plugIn,
                     const std::vector<quarn::vst3host::ParameterChange>& settings,
                     const PendingFile& file, const juce::String& name)
{
    quarn::vstpreset::applyParameterChanges (plugIn, settings);

    const auto preset = quarn::vstpreset::capturePreset (module, plugIn, { name.toStdString(), {}, {} });
    const auto bytes = quarn::vstpreset::writePreset (preset, false);

    const auto stream = file.openStream();

    stream->write (bytes.data(), bytes.size());
    file.close (*stream);
}
