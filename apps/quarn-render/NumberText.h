#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <optional>

/** The number a whole text spells in decimal (surrounding spaces allowed), or nothing if any of
    it is not part of one finite number. juce::String::getDoubleValue would read "8x" as 8.
*/
inline std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A length of time as hours, minutes and seconds, such as "4:00:00" or "0:01:30.5". */
inline juce::String describeDuration (double seconds)
{
    const auto wholeSeconds = (juce::int64) seconds;
    const auto fraction = seconds - (double) wholeSeconds;

    return juce::String (wholeSeconds / 3600) + ":" + juce::String ((wholeSeconds / 60) % 60).paddedLeft ('0', 2)
         + ":" + juce::String (wholeSeconds % 60).paddedLeft ('0', 2)
         + (fraction >= 0.05 ? juce::String (fraction, 1).substring (1) : juce::String());
}
