#pragma once

#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** A new instance of the plug-in, set up, active and processing 256-sample blocks
    at 48 kHz, as a host runs it while a project plays.
*/
class ActiveInstance
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr Steinberg::int32 blockSize = 256;

    explicit ActiveInstance (const quarn::vst3host::Module& module)  : instance (module)
    {
        EXPECT_EQ (instance.setupProcessing (sampleRate, blockSize), Steinberg::kResultOk);
        EXPECT_EQ (instance.setActive (true), Steinberg::kResultOk);
        EXPECT_EQ (instance.setProcessing (true), Steinberg::kResultOk);
    }

    quarn::vst3host::PluginInstance& operator*() noexcept     { return instance; }
    quarn::vst3host::PluginInstance* operator->() noexcept    { return &instance; }

    /** Processes one block; false if the plug-in refuses it. */
    bool process (const std::vector<quarn::vst3host::NoteEvent>& notes = {},
                  const std::vector<quarn::vst3host::ParameterChange>& changes = {})
    {
        return instance.process (blockSize, notes, changes, left.data(), right.data()) == Steinberg::kResultOk;
    }

    /** The largest magnitude in both channels of the last block; infinite if any sample is not finite. */
    float peak() const
    {
        float result = 0.0f;

        for (const auto* channel : { &left, &right })
            for (const auto sample : *channel)
                result = std::isfinite (sample) ? std::max (result, std::abs (sample))
                                                : std::numeric_limits<float>::infinity();

        return result;
    }

    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);

private:
    quarn::vst3host::PluginInstance instance;
};
