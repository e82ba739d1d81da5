/*  libFuzzer target: arbitrary bytes as a saved state, loaded into a live processor.

    Each input starts from the same setting, in which every parameter differs from its
    default, and is loaded with setStateInformation. Afterwards:
    - every parameter lies inside its range and on its step grid;
    - a block that does not parse as a "state" document changed nothing at all;
    - whatever the processor saves now reopens in another instance with the same nine values;
    - the processor renders a block (with a note held throughout) that is finite.
    A broken check aborts, which libFuzzer reports as a crash with the input that caused it.
*/

#include "../../source/plugin/QuarnAudioProcessor.h"
#include "SlowestInput.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    constexpr int numParameters = 9;
    using Values = std::array<float, numParameters>;

    void check (bool condition, const char* failure)
    {
        if (! condition)
        {
            std::fprintf (stderr, "State fuzzer: %s\n", failure);
            std::abort();
        }
    }

    juce::RangedAudioParameter& parameterAt (QuarnAudioProcessor& processor, int index)
    {
        return *static_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    Values currentValues (QuarnAudioProcessor& processor)
    {
        Values values;

        for (int i = 0; i < numParameters; ++i)
            values[(size_t) i] = getCurrentValue (processor.treeState, parameterAt (processor, i).paramID);

        return values;
    }

    juce::MemoryBlock save (QuarnAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void load (QuarnAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    bool parsesAsState (const std::uint8_t* data, size_t size)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
        return xml != nullptr && xml->hasTagName ("state");
    }

    struct Harness
    {
        Harness()
        {
            check (processor.getParameters().size() == numParameters, "the processor does not have nine parameters");
            defaultBlock = save (reopened);

            // A tenth of the way into every range from its far end: away from every default.
            for (int i = 0; i < numParameters; ++i)
            {
                auto& parameter = parameterAt (processor, i);
                parameter.setValueNotifyingHost (parameter.getDefaultValue() > 0.5f ? 0.1f : 0.9f);
            }

            startBlock = save (processor);
            startValues = currentValues (processor);

            load (reopened, startBlock);
            check (currentValues (reopened) == startValues, "the start setting does not reopen");

            processor.prepareToPlay (48000.0, buffer.getNumSamples());
            juce::MidiBuffer noteOn;
            noteOn.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
            processor.processBlock (buffer, noteOn);
        }

        QuarnAudioProcessor processor, reopened;
        juce::MemoryBlock defaultBlock, startBlock;
        Values startValues;
        bool changedByLastInput = true;
        juce::AudioBuffer<float> buffer { 2, 64 };
        juce::MidiBuffer noMidi;
    };

    Harness& getHarness()
    {
        static Harness harness;
        return harness;
    }
}

// Set up before the first input, so that its time counts only its own work.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    getHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const SlowestInput::Timer timer;
    auto& harness = getHarness();
    auto& processor = harness.processor;

    if (harness.changedByLastInput)
    {
        load (processor, harness.startBlock);
        check (save (processor) == harness.startBlock, "the start setting does not load");
    }

    processor.setStateInformation (data, (int) size);
    const auto loadedValues = currentValues (processor);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& range = parameterAt (processor, i).getNormalisableRange();
        const auto value = loadedValues[(size_t) i];
        check (value >= range.start && value <= range.end, "a parameter left its range");

        const auto steps = (value - range.start) / range.interval;
        check (std::abs (steps - std::round (steps)) < 1.0e-3f, "a parameter left its step grid");
    }

    const auto saved = save (processor);
    harness.changedByLastInput = saved != harness.startBlock;

    if (harness.changedByLastInput)
    {
        // Only a block that was parsed can have changed anything, so parsing it again here is safe.
        check (parsesAsState (data, size), "a block that is no state document changed the state");

        load (harness.reopened, harness.defaultBlock);
        load (harness.reopened, saved);
        check (currentValues (harness.reopened) == loadedValues, "the saved state does not reopen with the same values");
    }
    else
    {
        check (loadedValues == harness.startValues, "the parameters changed but the saved state did not");
    }

    processor.processBlock (harness.buffer, harness.noMidi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < harness.buffer.getNumSamples(); ++i)
            check (std::isfinite (harness.buffer.getSample (channel, i)), "the processor rendered a sample that is not finite");

    return 0;
}
