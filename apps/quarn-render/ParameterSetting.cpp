#include "ParameterSetting.h"

#include "NumberText.h"
#include "RenderError.h"

#include <cmath>

namespace
{
    constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

    [[noreturn]] void fail (const juce::String& message, const juce::String& tool)
    {
        throw RenderError (ExitCode::usage, message + " (see " + tool + " --help)");
    }
}

ParameterSetting parseSetting (const juce::String& text, const juce::String& tool)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    const auto value = parseNumber (valueText);

    if (! text.containsChar ('=') || id.isEmpty())
        fail ("--set needs ID=VALUE, such as space=0.8, not \"" + text + "\"", tool);

    if (! value)
        fail ("--set " + id + " needs a number, not \"" + valueText + "\"", tool);

    return { id, valueText, *value };
}

double parseSampleRate (const juce::String& text, const juce::String& tool)
{
    const auto value = parseNumber (text);

    if (! value || *value != std::floor (*value) || *value < minSampleRate || *value > maxSampleRate)
        fail ("--sample-rate must be a whole number of Hz from 8000 to 384000, not \"" + text + "\"", tool);

    return *value;
}
