#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A parameter's current value in its own units, clamped to its range and snapped to its step.
    Looked up by ID at every read, so nothing caches a parameter between uses.
*/
float getCurrentValue (const juce::AudioProcessorValueTreeState& treeState, juce::StringRef parameterID);
