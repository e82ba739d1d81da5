#include "CurrentValue.h"

float getCurrentValue (const juce::AudioProcessorValueTreeState& treeState, juce::StringRef parameterID)
{
    const auto* parameter = treeState.getParameter (parameterID);
    return parameter->convertFrom0to1 (parameter->getValue());
}
