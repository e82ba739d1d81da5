/*  libFuzzer target: the built bundle, loaded through the project's VST3 host library, driven by a
    host whose every call the input chooses.

    Each input starts from the one instance, reset to where a fresh one starts, and is read as a
    sequence of host calls with their arguments: component states built around a valid one (its
    processor block and the framework's trailer), MIDI-mapping and parameter-info queries, the
    controller's value and text conversions, processing setups, activation and processing in any
    order, bus activation and arrangements, and blocks with any events and parameter changes, of
    0 to twice the announced maximum samples (at most longestBlock).
    After every block the plug-in accepted, every sample is finite and within outputBound; after
    the input, every parameter the controller lists is finite and inside 0 to 1. A broken check
    aborts, which libFuzzer reports as a crash with the input that caused it; so does any crash
    or sanitizer report.
*/

#include <vst3host/EventList.h>
#include <vst3host/Module.h>
#include <vst3host/ParameterChanges.h>
#include <vst3host/PluginInstance.h>

#include "SlowestInput.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace Steinberg;
using namespace quarn::vst3host;

namespace
{
    // The loudest output the signal chain can give (derived in tests/host/AbuseTests.cpp).
    constexpr float outputBound = 2985.0f;

    // Blocks stay within this many samples, however large the announced maximum, to keep each
    // input quick.
    constexpr int32 longestBlock = 4096;

    constexpr Vst::ParamID firstMidiControllerId = 0x6d636d00;
    constexpr int32 numMidiControllerParameters = 16 * Vst::kCountCtrlNumber;

    void check (bool condition, const char* failure)
    {
        if (! condition)
        {
            std::fprintf (stderr, "Host fuzzer: %s\n", failure);
            std::abort();
        }
    }

    /** The module and one instance of it, kept for the whole run as a host keeps a plug-in while
        projects come and go: creating the controller's 2090 parameters for every input would
        make each input many times slower.
    */
    struct LoadedBundle
    {
        LoadedBundle()
        {
            for (const auto& info : instance.getParameterInfos())
                if (info.id < firstMidiControllerId || info.id >= firstMidiControllerId + numMidiControllerParameters)
                    parameterIds.push_back (info.id);

            validState = instance.getState();
        }

        /** Brings the instance back to where a fresh one starts: inactive, set up for 44.1 kHz and
            1024-sample blocks, buses as they come, every parameter and the bypass at its default,
            and no voice sounding (a change of sample rate stops every voice at once).
        */
        void reset()
        {
            instance.setProcessing (false);
            instance.setActive (false);

            for (const auto rate : { 48000.0, 44100.0 })
            {
                instance.setupProcessing (rate, 1024);
                instance.setActive (true);
                instance.setActive (false);
            }

            instance.getComponent()->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            instance.getComponent()->activateBus (Vst::kEvent, Vst::kInput, 0, true);
            Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
            instance.getProcessor()->setBusArrangements (nullptr, 0, &stereo, 1);

            instance.setState (validState);
            instance.setControllerComponentState (validState);
            instance.getProcessContext() = {};
        }

        Module module { QUARN_BUNDLE_PATH };
        PluginInstance instance { module };
        std::vector<Vst::ParamID> parameterIds;   // the nine and the bypass
        std::vector<std::uint8_t> validState;     // the processor's block and the framework's trailer
    };

    /** Never destroyed: should the process end from another thread while an input runs (as Xlib
        ends it when a display connection breaks), that input must not meet a destroyed instance.
    */
    LoadedBundle& bundle()
    {
        static auto* const loaded = new LoadedBundle();
        return *loaded;
    }

    /** One input's host: the reset instance and the input that drives it. */
    class Host
    {
    public:
        explicit Host (FuzzedDataProvider& input)  : in (input)
        {
            bundle().reset();
        }

        void run()
        {
            while (in.remaining_bytes() > 0)
                step();

            checkParameters();
        }

    private:
        void step()
        {
            switch (in.ConsumeIntegralInRange (0, 13))
            {
                case 0:  instance.setState (makeState()); break;
                case 1:  instance.setControllerComponentState (makeState()); break;
                case 2:  queryMidiMapping(); break;
                case 3:  queryParameterInfo(); break;
                case 4:  convertValueToString(); break;
                case 5:  convertStringToValue(); break;
                case 6:  instance.getController()->normalizedParamToPlain (pickParameterId(), pickValue()); break;
                case 7:  instance.getController()->plainParamToNormalized (pickParameterId(), pickValue()); break;
                case 8:  instance.getController()->setParamNormalized (pickParameterId(), pickValue()); break;
                case 9:  setupProcessing(); break;
                case 10: instance.setActive (in.ConsumeBool()); break;
                case 11: instance.setProcessing (in.ConsumeBool()); break;
                case 12: changeBuses(); break;
                default: process(); break;
            }
        }

        //==============================================================================
        /** Bytes built around the valid state: its processor block cut anywhere, a trailer with
            any length field and private data, the valid state with some bytes changed, or any bytes.
        */
        std::vector<std::uint8_t> makeState()
        {
            const auto& valid = bundle().validState;
            constexpr size_t trailerSize = 8 + 15;

            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:
                {
                    auto state = valid;
                    state.resize (in.ConsumeIntegralInRange<size_t> (0, valid.size()));
                    return state;
                }

                case 1:
                {
                    const auto blockEnd = valid.size() - trailerSize - in.ConsumeIntegralInRange<size_t> (0, 64);
                    std::vector<std::uint8_t> state (valid.begin(), valid.begin() + (std::ptrdiff_t) blockEnd);
                    const auto privateData = in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 64));
                    state.insert (state.end(), privateData.begin(), privateData.end());

                    const auto length = in.ConsumeBool() ? (std::uint64_t) privateData.size() : in.ConsumeIntegral<std::uint64_t>();

                    for (int i = 0; i < 8; ++i)
                        state.push_back ((std::uint8_t) (length >> (8 * i)));

                    const auto* identifier = "JUCEPrivateData";
                    state.insert (state.end(), identifier, identifier + 15);
                    return state;
                }

                case 2:
                {
                    auto state = valid;

                    for (auto n = in.ConsumeIntegralInRange (1, 8); n > 0; --n)
                        state[in.ConsumeIntegralInRange<size_t> (0, state.size() - 1)] = in.ConsumeIntegral<std::uint8_t>();

                    return state;
                }

                default:
                    return in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 512));
            }
        }

        //==============================================================================
        void queryMidiMapping()
        {
            const auto busIndex = in.ConsumeIntegral<int32>();
            const auto channel = in.ConsumeIntegral<int16>();
            const auto controller = in.ConsumeIntegral<Vst::CtrlNumber>();

            constexpr Vst::ParamID untouched = 0xfeedbeef;
            auto id = untouched;

            if (instance.getMidiMapping()->getMidiControllerAssignment (busIndex, channel, controller, id) == kResultTrue)
            {
                check (channel >= 0 && channel < 16 && controller >= 0 && controller < Vst::kCountCtrlNumber,
                       "a MIDI mapping outside the 16 channels and 130 controllers was answered");
                check (id == firstMidiControllerId + (Vst::ParamID) (channel * Vst::kCountCtrlNumber + controller),
                       "a MIDI mapping answered the wrong parameter");
            }
            else
            {
                check (id == untouched, "a refused MIDI mapping changed its result");
            }
        }

        void queryParameterInfo()
        {
            const auto index = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32> (-2, 2092) : in.ConsumeIntegral<int32>();
            const auto count = instance.getController()->getParameterCount();
            Vst::ParameterInfo info {};
            const auto result = instance.getController()->getParameterInfo (index, info);
            check ((result == kResultOk) == (index >= 0 && index < count), "a parameter index was misjudged");
        }

        void convertValueToString()
        {
            Vst::String128 text;
            std::fill (std::begin (text), std::end (text), (Vst::TChar) 0x7777);

            if (instance.getController()->getParamStringByValue (pickParameterId(), pickValue(), text) == kResultOk)
                check (std::find (std::begin (text), std::end (text), (Vst::TChar) 0) != std::end (text),
                       "a parameter's text is not terminated within 128 characters");
        }

        /** Any UTF-16 units, lone surrogates included, up to 1000 of them, then a terminator. */
        void convertStringToValue()
        {
            std::vector<Vst::TChar> text;

            for (auto n = in.ConsumeIntegralInRange (0, in.ConsumeBool() ? 1000 : 24); n > 0; --n)
                text.push_back (in.ConsumeBool() ? (Vst::TChar) in.ConsumeIntegralInRange<int> ('+', 'z')
                                                 : in.ConsumeIntegralInRange<Vst::TChar> (1, 0xffff));
            text.push_back (0);

            Vst::ParamValue value = 0.0;
            instance.getController()->getParamValueByString (pickParameterId(), text.data(), value);
        }

        //==============================================================================
        void setupProcessing()
        {
            static constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 8000.0, 768000.0, 7999.0, 768001.0, 0.0, 1.0,
                                                -48000.0, 1.0e9, std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                                std::numeric_limits<double>::denorm_min() };
            static constexpr int32 blockSizes[] = { 512, 1, 64, 256, 1024, 4096, 0, -1, 1 << 20, (1 << 20) + 1,
                                                    std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min() };

            Vst::ProcessSetup setup;
            setup.processMode = in.ConsumeIntegralInRange<int32> (-1, 3);
            setup.symbolicSampleSize = in.ConsumeBool() ? Vst::kSample32 : in.ConsumeIntegralInRange<int32> (-1, 2);
            setup.maxSamplesPerBlock = in.ConsumeBool() ? in.PickValueInArray (blockSizes) : in.ConsumeIntegral<int32>();
            setup.sampleRate = in.ConsumeBool() ? in.PickValueInArray (rates) : in.ConsumeFloatingPoint<double>();

            const auto result = instance.getProcessor()->setupProcessing (setup);
            const auto acceptable = std::isfinite (setup.sampleRate) && setup.sampleRate >= 8000.0 && setup.sampleRate <= 768000.0
                                    && setup.maxSamplesPerBlock >= 1;

            if (result == kResultOk)
            {
                check (acceptable, "an unusable processing setup was accepted");

                announcedBlockSize = setup.maxSamplesPerBlock;
                instance.getProcessContext().sampleRate = setup.sampleRate;
            }
        }

        void changeBuses()
        {
            if (in.ConsumeBool())
            {
                instance.getComponent()->activateBus (in.ConsumeIntegralInRange<int32> (-1, 2), in.ConsumeIntegralInRange<int32> (-1, 2),
                                                      in.ConsumeIntegralInRange<int32> (-1, 2), in.ConsumeBool());
                return;
            }

            Vst::SpeakerArrangement inputs[2], outputs[2];

            for (auto* arrangement : { &inputs[0], &inputs[1], &outputs[0], &outputs[1] })
                *arrangement = in.ConsumeBool() ? Vst::SpeakerArr::kStereo : in.ConsumeIntegral<Vst::SpeakerArrangement>();

            instance.getProcessor()->setBusArrangements (inputs, in.ConsumeIntegralInRange<int32> (0, 2),
                                                         outputs, in.ConsumeIntegralInRange<int32> (0, 2));
        }

        //==============================================================================
        Vst::ParamID pickParameterId()
        {
            const auto& ids = bundle().parameterIds;

            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:  return ids[in.ConsumeIntegralInRange<size_t> (0, ids.size() - 1)];
                case 1:  return firstMidiControllerId + in.ConsumeIntegralInRange<Vst::ParamID> (0, numMidiControllerParameters + 1);
                case 2:  return firstMidiControllerId - 1;
                default: return in.ConsumeIntegral<Vst::ParamID>();
            }
        }

        double pickValue()
        {
            static constexpr double values[] = { 0.0, 1.0, 0.5, -0.0, -1.0, 2.0, 1.0e300, -1.0e300,
                                                 std::numeric_limits<double>::quiet_NaN(),
                                                 std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(),
                                                 std::numeric_limits<double>::denorm_min() };

            return in.ConsumeBool() ? in.PickValueInArray (values) : in.ConsumeFloatingPoint<double>();
        }

        float pickVelocity()
        {
            static constexpr float velocities[] = { 1.0f, 0.0f, 0.5f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
                                                    std::numeric_limits<float>::infinity() };

            return in.ConsumeBool() ? in.PickValueInArray (velocities) : in.ConsumeFloatingPoint<float>();
        }

        int32 pickOffset (int32 numSamples)
        {
            return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32> (0, std::max (0, numSamples - 1)) : in.ConsumeIntegral<int32>();
        }

        int16 pickPitch()
        {
            return in.ConsumeBool() ? in.ConsumeIntegralInRange<int16> (0, 127) : in.ConsumeIntegral<int16>();
        }

        int16 pickChannel()
        {
            return in.ConsumeBool() ? in.ConsumeIntegralInRange<int16> (0, 15) : in.ConsumeIntegral<int16>();
        }

        void addEvent (int32 numSamples)
        {
            Vst::Event e {};
            e.busIndex = in.ConsumeBool() ? 0 : in.ConsumeIntegral<int32>();
            e.sampleOffset = pickOffset (numSamples);
            e.flags = in.ConsumeIntegral<uint16>();

            switch (in.ConsumeIntegralInRange (0, 7))
            {
                case 0:
                    e.type = Vst::Event::kNoteOnEvent;
                    e.noteOn = { pickChannel(), pickPitch(), in.ConsumeFloatingPoint<float>(), pickVelocity(), in.ConsumeIntegral<int32>(), -1 };
                    break;

                case 1:
                    e.type = Vst::Event::kNoteOffEvent;
                    e.noteOff = { pickChannel(), pickPitch(), pickVelocity(), -1, in.ConsumeFloatingPoint<float>() };
                    break;

                case 2:
                    e.type = Vst::Event::kPolyPressureEvent;
                    e.polyPressure = { pickChannel(), pickPitch(), pickVelocity(), -1 };
                    break;

                case 3:
                    e.type = Vst::Event::kDataEvent;
                {
                    const auto& bytes = sysExMessages.emplace_back (in.ConsumeBytes<uint8> (in.ConsumeIntegralInRange<size_t> (0, 32)));
                    e.data = { (uint32) bytes.size(), in.ConsumeIntegralInRange<uint32> (0, 1), bytes.data() };
                }
                    break;

                case 4:
                    e.type = Vst::Event::kLegacyMIDICCOutEvent;
                    e.midiCCOut = { in.ConsumeIntegral<uint8>(), in.ConsumeIntegral<int8>(), in.ConsumeIntegral<int8>(), in.ConsumeIntegral<int8>() };
                    break;

                case 5:
                    e.type = Vst::Event::kNoteExpressionValueEvent;
                    e.noteExpressionValue = { in.ConsumeIntegral<uint32>(), in.ConsumeIntegral<int32>(), pickValue() };
                    break;

                case 6:
                    e.type = Vst::Event::kChordEvent;
                    e.chord = { pickPitch(), pickPitch(), in.ConsumeIntegral<int16>(), 0, nullptr };
                    break;

                default:
                    // A type that no event has: the known ones carry pointers this host does not fill.
                    e.type = in.ConsumeIntegralInRange<uint16> (Vst::Event::kScaleEvent + 1, Vst::Event::kLegacyMIDICCOutEvent - 1);
                    e.noteOn = { pickChannel(), pickPitch(), 0.0f, pickVelocity(), 0, -1 };
                    break;
            }

            events->addEvent (e);
        }

        void addParameterChange (int32 numSamples)
        {
            int32 index = 0;
            auto* queue = changes->addParameterData (pickParameterId(), index);

            for (auto n = in.ConsumeIntegralInRange (1, 4); n > 0; --n)
                queue->addPoint (pickOffset (numSamples), pickValue(), index);
        }

        /** One block into the main output, usually two channels; sometimes none, one or three. */
        void process()
        {
            const auto limit = std::min (2 * (int64) announcedBlockSize, (int64) longestBlock);
            const auto numSamples = in.ConsumeIntegralInRange<int32> (0, (int32) limit);

            events->clear();
            sysExMessages.clear();
            changes->clear();
            outputChanges->clear();

            for (auto n = in.ConsumeIntegralInRange (0, 12); n > 0; --n)
                addEvent (numSamples);

            for (auto n = in.ConsumeIntegralInRange (0, 12); n > 0; --n)
                addParameterChange (numSamples);

            const auto numChannels = in.ConsumeBool() ? 2 : in.ConsumeIntegralInRange<int32> (0, 3);
            std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples));
            std::vector<float*> pointers;

            for (auto& channel : channels)
                pointers.push_back (channel.data());

            Vst::AudioBusBuffers output;
            output.numChannels = numChannels;
            output.channelBuffers32 = pointers.data();

            auto& context = instance.getProcessContext();
            context.tempo = in.ConsumeBool() ? 120.0 : pickValue();

            Vst::ProcessData data;
            data.processMode = in.ConsumeBool() ? Vst::kRealtime : in.ConsumeIntegralInRange<int32> (-1, 3);
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = numSamples;
            data.numOutputs = in.ConsumeBool() ? 1 : 0;
            data.outputs = data.numOutputs > 0 ? &output : nullptr;
            data.inputParameterChanges = changes;
            data.outputParameterChanges = outputChanges;
            data.inputEvents = events;
            data.processContext = in.ConsumeBool() ? &context : nullptr;

            if (instance.getProcessor()->process (data) != kResultOk)
                return;

            context.projectTimeSamples += numSamples;

            for (const auto& channel : channels)
                for (const auto sample : channel)
                    check (std::isfinite (sample) && std::abs (sample) <= outputBound, "a sample is not finite or beyond the output bound");
        }

        //==============================================================================
        void checkParameters()
        {
            auto* controller = instance.getController();

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                check (controller->getParameterInfo (i, info) == kResultOk, "a listed parameter has no info");

                const auto value = controller->getParamNormalized (info.id);
                check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "a parameter is not finite or outside 0 to 1");
            }
        }

        FuzzedDataProvider& in;
        PluginInstance& instance = bundle().instance;
        IPtr<EventList> events { owned (new EventList()) };
        IPtr<ParameterChanges> changes { owned (new ParameterChanges()) };
        IPtr<ParameterChanges> outputChanges { owned (new ParameterChanges()) };
        std::vector<std::vector<uint8>> sysExMessages;   // the data events' bytes, kept until their block is processed
        int32 announcedBlockSize = 1024;   // the framework's setting before any setup
    };
}

// With no display named, the framework connects to :0, which may be another program's virtual
// display; should that go away, Xlib ends the whole process from the framework's thread. The
// fuzzer needs no display. The bundle is loaded before the first input, so that its time counts
// only its own work.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setenv ("DISPLAY", ":-1", 1);
    bundle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const SlowestInput::Timer timer;
    FuzzedDataProvider input (data, size);
    Host (input).run();
    return 0;
}
