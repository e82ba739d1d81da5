#pragma once

#include <juce_core/juce_core.h>

/** One `--set ID=VALUE`: a parameter's ID and a value in the parameter's own units. */
struct ParameterSetting
{
    juce::String id, valueText;
    double value = 0.0;
};

/** Reads the value of a `--set`; throws RenderError (usage) naming the problem, with a pointer
    to the tool's help (`tool` is the program's name).
*/
ParameterSetting parseSetting (const juce::String& text, const juce::String& tool);

/** Reads the value of a `--sample-rate`: a whole number of Hz from 8000 to 384000; throws
    RenderError (usage) as parseSetting does.
*/
double parseSampleRate (const juce::String& text, const juce::String& tool);
