#include "../../source/plugin/QuarnAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float start, end, step, defaultValue;
        double normalisedDefault;
    };

    const ParameterRow parameterTable[] =
    {
        { "spread",  "Spread",    0.0f,   0.1f, 0.001f, 0.1f,   1.0 },
        { "shape",   "Shape",     0.0f,   1.0f, 0.01f,  0.0f,   0.0 },
        { "space",   "Space",     0.0f,   1.0f, 0.01f,  0.4f,   0.4 },
        { "dirt",    "Dirt",      0.0f,   1.0f, 0.01f,  0.0f,   0.0 },
        { "attack",  "Attack",    0.0f,   8.0f, 0.001f, 0.2f,   std::pow (0.2 / 8.0, 0.3) },
        { "release", "Release",   0.0f,   8.0f, 0.001f, 0.6f,   std::pow (0.6 / 8.0, 0.3) },
        { "tone",    "Tone",      0.0f, 100.0f, 1.0f,   100.0f, 1.0 },
        { "unison",  "Unison",    4.0f,  64.0f, 1.0f,   32.0f,  std::pow (28.0 / 60.0, 0.5) },
        { "master",  "master",  -12.0f,   3.0f, 0.01f,  0.0f,   0.8 },
    };

    float valueAt (QuarnAudioProcessor& processor, const char* id, float normalised)
    {
        processor.treeState.getParameter (id)->setValueNotifyingHost (normalised);
        return getCurrentValue (processor.treeState, id);
    }
}

TEST (Parameters, HostSeesTheNineInTableOrderWithTheirRangesAndDefaults)
{
    QuarnAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 9);

    for (int index = 0; index < 9; ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);

        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        const juce::AudioProcessorParameter& asHostSeesIt = *parameters[index];
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter->range.start, row.start);
        EXPECT_EQ (parameter->range.end, row.end);
        EXPECT_EQ (parameter->range.interval, row.step);
        EXPECT_NEAR (asHostSeesIt.getDefaultValue(), row.normalisedDefault, 1e-6);
        EXPECT_NEAR (asHostSeesIt.getValue(), row.normalisedDefault, 1e-6);
        EXPECT_FLOAT_EQ (getCurrentValue (processor.treeState, row.id), row.defaultValue);
        EXPECT_EQ (processor.treeState.getParameter (row.id), parameter);
    }
}

TEST (Parameters, NormalisedValuesMapThroughRangeSkewAndStep)
{
    struct Case { const char* id; float normalised; float expected; };

    const Case cases[] =
    {
        { "unison",  0.5f,  19.0f },
        { "unison",  0.7f,  33.0f },
        { "unison",  0.0f,   4.0f },
        { "unison",  1.0f,  64.0f },
        { "attack",  0.5f,   0.794f },
        { "release", 0.5f,   0.794f },
        { "master",  0.5f,  -4.5f },
        { "master",  0.0f, -12.0f },
        { "master",  1.0f,   3.0f },
        { "spread",  0.5f,   0.05f },
        { "tone",    0.333f, 33.0f },
    };

    QuarnAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        EXPECT_NEAR (valueAt (processor, c.id, c.normalised), c.expected, 1e-5f);
    }
}

TEST (Parameters, EveryReadLiesInsideTheRangeAndOnTheStepGrid)
{
    QuarnAudioProcessor processor;

    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);

        for (int i = -10; i <= 1010; ++i)
        {
            const auto value = valueAt (processor, row.id, (float) i / 1000.0f);
            ASSERT_GE (value, row.start);
            ASSERT_LE (value, row.end);

            const auto steps = (value - row.start) / row.step;
            ASSERT_NEAR (steps, std::round (steps), 1e-3f) << "value " << value;
        }
    }
}
