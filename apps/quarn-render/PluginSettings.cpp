#include "PluginSettings.h"

#include "InputFile.h"
#include "NumberText.h"
#include "RenderError.h"

#include <vst3host/StringConversion.h>

#include <algorithm>
#include <optional>

using namespace Steinberg;
using quarn::vst3host::ParameterInfo;
using quarn::vst3host::PluginInstance;

namespace
{
    [[noreturn]] void fail (const juce::String& message)
    {
        throw RenderError (ExitCode::parameters, message);
    }

    using Bytes = std::vector<std::uint8_t>;

    /** The processor's own block in a component state. JUCE's VST3 component appends a section of
        its own to it (8 zero bytes, its private data, that data's length in 8 bytes and the text
        "JUCEPrivateData") and takes the section off again when it loads a state, trusting the
        length; nothing if the length claims more bytes than the state holds.
    */
    std::optional<Bytes> getProcessorBlock (const Bytes& state)
    {
        static constexpr char identifier[] = "JUCEPrivateData";
        constexpr size_t identifierSize = sizeof (identifier) - 1, lengthSize = 8;

        if (state.size() < identifierSize + 2 * lengthSize
            || ! std::equal (identifier, identifier + identifierSize, state.end() - (std::ptrdiff_t) identifierSize))
            return state;

        std::uint64_t privateDataSize = 0;

        for (size_t i = 0; i < lengthSize; ++i)
            privateDataSize |= (std::uint64_t) state[state.size() - identifierSize - lengthSize + i] << (8 * i);

        if (privateDataSize > state.size() - identifierSize - 2 * lengthSize)
            return {};

        return Bytes (state.begin(), state.end() - (std::ptrdiff_t) (privateDataSize + identifierSize + 2 * lengthSize));
    }

    /** The host sees a JUCE plug-in's parameter ID only as this hash (top bit cleared). */
    Vst::ParamID toVst3Id (const juce::String& parameterId)
    {
        return (Vst::ParamID) parameterId.hashCode() & 0x7fffffffu;
    }

    bool isSettable (const ParameterInfo& info)
    {
        constexpr auto special = Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange
                               | Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden;

        return (info.flags & Vst::ParameterInfo::kCanAutomate) != 0 && (info.flags & special) == 0;
    }

    /** The IDs that can be set, for messages. Quarn's IDs are its parameter names in lower case,
        which the hash confirms.
    */
    juce::String listKnownIds (const std::vector<ParameterInfo>& infos)
    {
        juce::StringArray ids;

        for (const auto& info : infos)
        {
            const auto candidate = juce::String (info.title).toLowerCase();

            if (isSettable (info) && toVst3Id (candidate) == info.id)
                ids.add (candidate);
        }

        return ids.joinIntoString (", ");
    }

    juce::String getValueText (Vst::IEditController& controller, Vst::ParamID id, Vst::ParamValue normalised)
    {
        Vst::String128 text {};

        if (controller.getParamStringByValue (id, normalised, text) != kResultOk)
            return {};

        return juce::String (quarn::vst3host::toUtf8 (text));
    }

    quarn::vst3host::ParameterChange toChange (Vst::IEditController& controller, const ParameterInfo& info, const ParameterSetting& setting)
    {
        // The host sees only normalised values; the ends of the range are the values 0 and 1 stand for.
        const auto minimumText = getValueText (controller, info.id, 0.0);
        const auto maximumText = getValueText (controller, info.id, 1.0);
        const auto minimum = parseNumber (minimumText), maximum = parseNumber (maximumText);

        if (! minimum || ! maximum)
            fail ("Parameter " + setting.id + " has no numeric range (the plug-in shows \"" + minimumText + "\" to \"" + maximumText + "\")");

        const auto low = std::min (*minimum, *maximum), high = std::max (*minimum, *maximum);

        if (setting.value < low || setting.value > high)
            fail ("Value " + setting.valueText + " for " + setting.id + " is out of range: "
                  + setting.id + " goes from " + minimumText + " to " + maximumText);

        Vst::String128 valueText {};
        quarn::vst3host::toString128 (setting.valueText.toStdString(), valueText);

        Vst::ParamValue normalised = 0.0;

        if (controller.getParamValueByString (info.id, valueText, normalised) != kResultOk)
            fail ("The plug-in does not accept " + setting.valueText + " for " + setting.id);

        return { info.id, 0, normalised };
    }
}

//==============================================================================
void loadState (PluginInstance& plugIn, const juce::File& stateFile)
{
    const auto bytes = readInputFile (stateFile, InputFileKinds::stateFile);

    if (bytes.empty())
        fail ("State file " + stateFile.getFullPathName() + " is empty");

    loadComponentState (plugIn, bytes, "State file " + stateFile.getFullPathName());
}

void loadComponentState (PluginInstance& plugIn, const Bytes& state, const juce::String& source)
{
    const auto block = getProcessorBlock (state);

    if (! block)
        fail (source + " is not a saved Quarn state: its JUCEPrivateData section claims more bytes than the file holds");

    // The plug-in answers whether it took the state, the component and the controller alike;
    // a state it refuses changes nothing.
    if (plugIn.setState (state) != kResultOk || plugIn.setControllerComponentState (state) != kResultOk)
        fail (source + " is not a saved Quarn state: the plug-in did not take it");
}

std::vector<quarn::vst3host::ParameterChange> resolveSettings (const PluginInstance& plugIn,
                                                              const std::vector<ParameterSetting>& settings)
{
    const auto infos = plugIn.getParameterInfos();
    std::vector<quarn::vst3host::ParameterChange> changes;

    for (const auto& setting : settings)
    {
        const auto found = std::find_if (infos.begin(), infos.end(), [id = toVst3Id (setting.id)] (const auto& info)
        {
            return isSettable (info) && info.id == id;
        });

        if (found == infos.end())
            fail ("Unknown parameter \"" + setting.id + "\"; the parameters are " + listKnownIds (infos));

        changes.push_back (toChange (*plugIn.getController(), *found, setting));
    }

    return changes;
}
