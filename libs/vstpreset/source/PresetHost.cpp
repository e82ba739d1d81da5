#include "vstpreset/PresetHost.h"

#include "ModuleInfo.h"

#include <vst3host/HostError.h>
#include <vst3host/MemoryStream.h>
#include <vst3host/StringConversion.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quarn::vstpreset
{

using namespace Steinberg;

namespace
{
    std::string toLowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    Vst::ParamID findParameter (const vst3host::PluginInstance& plugIn, const std::string& parameterId)
    {
        constexpr auto special = Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange
                               | Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden;

        for (const auto& info : plugIn.getParameterInfos())
            if ((info.flags & special) == 0 && toLowerCase (info.title) == parameterId)
                return info.id;

        throw vst3host::HostError ("the plug-in has no parameter \"" + parameterId + "\"");
    }

    std::string getText (const vst3host::PluginInstance& plugIn, Vst::ParamID id, Vst::ParamValue normalised)
    {
        Vst::String128 text {};

        if (plugIn.getController()->getParamStringByValue (id, normalised, text) != kResultOk)
            throw vst3host::HostError ("the controller does not show a value of parameter " + std::to_string (id));

        return vst3host::toUtf8 (text);
    }

    /** A number's text as a number; the text of something else never equals a number's. */
    double toNumber (const std::string& text)
    {
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);
        return end != text.c_str() && *end == 0 ? value : std::nan ("");
    }
}

std::string getProcessorClassId (const vst3host::Module& module)
{
    return moduleinfo::toCidText (module.findClass (kVstAudioEffectClass).cid);
}

vst3host::ParameterChange toParameterChange (const vst3host::PluginInstance& plugIn,
                                             const std::string& parameterId, const std::string& valueText)
{
    const auto id = findParameter (plugIn, parameterId);

    Vst::String128 text {};
    vst3host::toString128 (valueText, text);
    Vst::ParamValue normalised = 0.0;

    if (plugIn.getController()->getParamValueByString (id, text, normalised) != kResultOk)
        throw vst3host::HostError ("the plug-in does not take \"" + valueText + "\" for " + parameterId);

    const auto shown = getText (plugIn, id, normalised);

    if (! (toNumber (shown) == toNumber (valueText)))
        throw vst3host::HostError ("the plug-in makes " + shown + " of " + parameterId + " = " + valueText
                                   + ": the value is out of range or off its step");

    return { id, 0, normalised };
}

std::string getValueText (const vst3host::PluginInstance& plugIn, const std::string& parameterId)
{
    const auto id = findParameter (plugIn, parameterId);
    return getText (plugIn, id, plugIn.getController()->getParamNormalized (id));
}

tresult loadPreset (vst3host::PluginInstance& plugIn, const Preset& preset)
{
    const auto result = plugIn.setState (preset.componentState);

    if (result != kResultOk)
        return result;

    plugIn.setControllerComponentState (preset.componentState);

    if (preset.controllerState)
        plugIn.getController()->setState (owned (new vst3host::MemoryStream (*preset.controllerState)));

    return kResultOk;
}

void applyParameterChanges (vst3host::PluginInstance& plugIn, const std::vector<vst3host::ParameterChange>& changes)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 32;

    for (const auto& change : changes)
        plugIn.getController()->setParamNormalized (change.id, change.value);

    if (plugIn.setupProcessing (sampleRate, blockSize) != kResultOk || plugIn.setActive (true) != kResultOk
        || plugIn.setProcessing (true) != kResultOk)
        throw vst3host::HostError ("the plug-in does not start processing");

    std::vector<float> left (blockSize), right (blockSize);
    const auto result = plugIn.process (blockSize, {}, changes, left.data(), right.data());

    plugIn.setProcessing (false);
    plugIn.setActive (false);

    if (result != kResultOk)
        throw vst3host::HostError ("the plug-in does not process the block with the parameter changes");
}

Preset capturePreset (const vst3host::Module& module, const vst3host::PluginInstance& plugIn, const PresetInfo& info)
{
    Preset preset;
    preset.classId = getProcessorClassId (module);
    preset.componentState = plugIn.getState();

    // A controller that keeps no state of its own still gets its chunk, empty, as hosts write it.
    const auto stream = owned (new vst3host::MemoryStream());
    const auto result = plugIn.getController()->getState (stream);

    if (result != kResultOk && result != kNotImplemented)
        throw vst3host::HostError ("the controller does not give its state");

    preset.controllerState = stream->getData();
    preset.info = info;
    return preset;
}

} // namespace quarn::vstpreset
