#pragma once

#include <vst3host/PluginInstance.h>

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The factory bank as MIDI program changes see it: program N is the bank's N-th preset in the
    order of presets/factory.tsv (the README's), each as the nine parameter changes that set it.
    The table is compiled in and converted to the plug-in's normalised values by the plug-in itself,
    as --set values are, so a program change needs no preset file and nothing on the audio thread
    but copying nine values.
*/
class ProgramBank
{
public:
    static constexpr int numParameters = 9;

    /** The parameter IDs in the bank's column order. */
    static const std::array<const char*, numParameters>& getParameterIds();

    /** Converts the compiled-in table through the plug-in's controller; throws RenderError
        (parameters) if the plug-in does not take a value.
    */
    explicit ProgramBank (const quarn::vst3host::PluginInstance& plugIn);

    int size() const noexcept                                           { return (int) programs.size(); }
    const juce::String& getName (int program) const                     { return programs[(size_t) program].name; }

    /** The nine changes (offset 0) that select a program; program < size(). */
    const std::array<quarn::vst3host::ParameterChange, numParameters>& getChanges (int program) const noexcept
    {
        return programs[(size_t) program].changes;
    }

    /** The VST3 ID of one of getParameterIds(). */
    Steinberg::Vst::ParamID getParameterId (int index) const noexcept   { return programs.front().changes[(size_t) index].id; }

private:
    struct Program
    {
        juce::String name;
        std::array<quarn::vst3host::ParameterChange, numParameters> changes;
    };

    std::vector<Program> programs;
};
