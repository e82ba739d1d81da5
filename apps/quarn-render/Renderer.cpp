#include "Renderer.h"

#include "RenderEnd.h"
#include "RenderError.h"

#include <cmath>
#include <optional>

using namespace Steinberg;
using quarn::vst3host::NoteEvent;
using quarn::vst3host::ParameterChange;
using quarn::vst3host::PluginInstance;

namespace
{
    // However long the plug-in's tail, the render ends this long after the last note-off.
    constexpr double longestTailSeconds = 60.0;

    // How long the output must stay silent after the last note-off to end the render.
    constexpr double silenceToStopSeconds = 1.0;

    void check (tresult result, const juce::String& what)
    {
        if (result != kResultOk)
            throw RenderError (ExitCode::renderFailed, "The plug-in refused to " + what);
    }

    RenderEnd createRenderEnd (const PluginInstance& plugIn, const MidiSchedule& schedule, double sampleRate)
    {
        const auto longestTail = std::llround (longestTailSeconds * sampleRate);
        const auto tail = plugIn.getTailSamples();

        return RenderEnd (schedule.lastNoteOff, tail == Vst::kInfiniteTail ? longestTail : (std::int64_t) tail,
                          longestTail, std::llround (silenceToStopSeconds * sampleRate));
    }

    /** Passes on the output that belongs to the render, as RenderEnd learns it. Exact silence
        that RenderEnd holds back is passed on only once sound follows it: the blocks that held it
        are gone by then, but silence is all it was.
    */
    class KeptOutput
    {
    public:
        explicit KeptOutput (const OutputCallback& outputToUse)  : output (outputToUse) {}

        /** Takes a block and the render's length that RenderEnd gives after seeing it. */
        void pass (std::int64_t blockStart, const float* left, const float* right, std::int64_t length)
        {
            // Silence held back from earlier blocks that now belongs to the render.
            for (const auto silenceEnd = juce::jmin (length, blockStart); passed < silenceEnd;)
            {
                const auto numSamples = (int) juce::jmin ((std::int64_t) silenceSize, silenceEnd - passed);
                output (silence.data(), silence.data(), numSamples);
                passed += numSamples;
            }

            if (length > passed)
            {
                const auto offset = (int) (passed - blockStart);
                output (left + offset, right + offset, (int) (length - passed));
                passed = length;
            }
        }

    private:
        static constexpr int silenceSize = 4096;
        const std::vector<float> silence = std::vector<float> ((size_t) silenceSize, 0.0f);
        const OutputCallback& output;
        std::int64_t passed = 0;
    };

    /** Turns the scheduled messages that fall into one block into the host's event and change lists. */
    class BlockInput
    {
    public:
        BlockInput (const MidiSchedule& scheduleToPlay, Vst::IMidiMapping* mappingToUse)
            : schedule (scheduleToPlay), mapping (mappingToUse)
        {
        }

        void collect (std::int64_t blockStart, int numSamples)
        {
            notes.clear();
            changes.clear();

            for (; next < schedule.messages.size() && schedule.messages[next].position < blockStart + numSamples; ++next)
                add ((int32) (schedule.messages[next].position - blockStart), schedule.messages[next].message);
        }

        std::vector<NoteEvent> notes;
        std::vector<ParameterChange> changes;

    private:
        void add (int32 offset, const juce::MidiMessage& message)
        {
            const auto channel = (int16) (message.getChannel() - 1);

            if (message.isNoteOnOrOff())
            {
                notes.push_back ({ message.isNoteOn() ? NoteEvent::Type::noteOn : NoteEvent::Type::noteOff,
                                   offset, channel, (int16) message.getNoteNumber(), message.getFloatVelocity() });
            }
            else if (message.isController() && mapping != nullptr)
            {
                // VST3 has no controller events: the plug-in names a parameter for each controller.
                Vst::ParamID id = 0;

                if (mapping->getMidiControllerAssignment (0, channel, (Vst::CtrlNumber) message.getControllerNumber(), id) == kResultTrue)
                    changes.push_back ({ id, offset, message.getControllerValue() / 127.0 });
            }
        }

        const MidiSchedule& schedule;
        Vst::IMidiMapping* const mapping;
        size_t next = 0;
    };
}

juce::int64 getLongestRender (const MidiSchedule& schedule, double sampleRate)
{
    return schedule.lastNoteOff + std::llround (longestTailSeconds * sampleRate);
}

void render (PluginInstance& plugIn,
             const MidiSchedule& schedule,
             const std::vector<ParameterChange>& settings,
             const RenderSettings& renderSettings,
             const ProgressCallback& progress,
             const OutputCallback& output)
{
    const auto blockSize = renderSettings.blockSize;
    const auto sampleRate = renderSettings.sampleRate;

    for (const auto& setting : settings)
        plugIn.getController()->setParamNormalized (setting.id, setting.value);

    check (plugIn.setupProcessing (sampleRate, blockSize),
           "process at " + juce::String (sampleRate) + " Hz in blocks of " + juce::String (blockSize) + " samples");
    check (plugIn.setActive (true), "start");
    check (plugIn.setProcessing (true), "start processing");

    BlockInput input (schedule, plugIn.getMidiMapping());
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    KeptOutput kept (output);
    std::optional<RenderEnd> end;

    for (std::int64_t blockStart = 0; ! end || ! end->isComplete(); blockStart += blockSize)
    {
        input.collect (blockStart, blockSize);

        if (! end)
            input.changes.insert (input.changes.begin(), settings.begin(), settings.end());

        check (plugIn.process (blockSize, input.notes, input.changes, left.data(), right.data()),
               "process the block at " + juce::String ((double) blockStart / sampleRate, 3) + " s");

        // The tail follows the parameters, which the processor has from the first block on.
        if (! end)
            end.emplace (createRenderEnd (plugIn, schedule, sampleRate));

        end->take (left.data(), right.data(), blockSize);
        kept.pass (blockStart, left.data(), right.data(), end->getLength());

        if (progress)
            progress (end->getLength(), end->getReportedEnd());
    }

    plugIn.setProcessing (false);
    plugIn.setActive (false);
}
