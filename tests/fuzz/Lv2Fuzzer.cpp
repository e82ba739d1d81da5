/*  libFuzzer target: the built LV2 bundle, loaded through lilv by the project's LV2 host, driven
    by a host whose every call the input chooses.

    An input either instantiates a fresh instance with any sample rate, block-length options and
    features (one input in sixteen), or starts from the one long-lived instance, restored to the
    default state. It is then read as a sequence of host calls with their arguments: MIDI events
    at any time, patch:Set messages with any value and type, events of any type and size, raw
    input sequences of any bytes and claimed sizes, blocks of 0 to twice the announced maximum
    samples (rarely more than the buffers hold) with any ports left unconnected, output buffers of
    any capacity, control ports connected to any value, crafted state properties, state saved and
    restored, and activation in any order.
    After every block, every sample is finite and within outputBound, and after the input the
    parameters the plug-in reports are finite and within their ranges. A broken check aborts,
    which libFuzzer reports as a crash with the input that caused it; so does any crash or
    sanitizer report.
*/

#include <lv2host/Lv2Instance.h>
#include <lv2host/Lv2Plugin.h>
#include "SlowestInput.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace quarn::lv2host;

namespace
{
    // The loudest output the signal chain can give (derived in tests/host/AbuseTests.cpp).
    constexpr float outputBound = 2985.0f;

    constexpr double defaultRate = 48000.0;
    constexpr int32_t defaultBlock = 512;

    const char* const parameterIds[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };

    void check (bool condition, const char* failure)
    {
        if (! condition)
        {
            std::fprintf (stderr, "LV2 fuzzer: %s\n", failure);
            std::abort();
        }
    }

    /** The plug-in, its long-lived instance and its default state. Never destroyed: should the
        process end from another thread while an input runs, that input must not meet a destroyed
        instance.
    */
    struct LoadedBundle
    {
        LoadedBundle()
        {
            shared->activate();
            defaultState = shared->saveState();
            parameters = plugin.getParameters();
        }

        const Lv2Plugin plugin { QUARN_LV2_BUNDLE_PATH, QUARN_LV2_URI };
        const std::unique_ptr<Lv2Instance> shared = std::make_unique<Lv2Instance> (plugin, defaultRate, defaultBlock);
        std::string defaultState;
        std::vector<ParameterDescription> parameters;
    };

    LoadedBundle& bundle()
    {
        static auto* const loaded = new LoadedBundle();
        return *loaded;
    }

    /** One input's host: the instance and the input that drives it. */
    class Host
    {
    public:
        explicit Host (FuzzedDataProvider& input)  : in (input), map (bundle().plugin.getUridMap())
        {
        }

        void run()
        {
            if (in.ConsumeIntegralInRange (0, 15) == 0)
            {
                fresh = instantiate();

                if (fresh == nullptr)
                    return;

                instance = fresh.get();
            }
            else
            {
                // Back to where a fresh instance starts: the default state, no sound.
                instance = bundle().shared.get();
                instance->setOutputCapacity (1 << 16);

                for (const auto* symbol : { "latency", "freeWheeling", "enabled" })
                    instance->connectPort (bundle().plugin.getPortIndex (symbol), nullptr);

                instance->restoreState (bundle().defaultState);
                instance->activate();
                instance->addMidi (0, { 0xb0, 120, 0 });
                instance->run (defaultBlock);
                instance->run (defaultBlock);
            }

            while (in.remaining_bytes() > 0)
                step();

            // The parameters as the plug-in reports them, all of them after a state restore.
            instance->setOutputCapacity (1 << 16);
            instance->restoreState (instance->saveState());
            runBlock (64, true, true, true);
            checkReportedParameters();
        }

    private:
        std::unique_ptr<Lv2Instance> instantiate()
        {
            const double rates[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     1.0e9, 7999.0, 8000.0, 44100.0, 48000.0, 96000.0, 768000.0, 768001.0 };
            rate = in.ConsumeBool() ? in.PickValueInArray (rates) : in.ConsumeFloatingPoint<double>();

            InstanceFeatures features (map, rate, defaultBlock);
            features.withOptions = in.ConsumeIntegralInRange (0, 15) != 0;
            features.withBoundedBlockLength = in.ConsumeIntegralInRange (0, 15) != 0;
            features.withMap = in.ConsumeIntegralInRange (0, 15) != 0;

            for (const auto* key : { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
            {
                if (! in.ConsumeBool())
                    continue;

                const auto urid = map.map (key);
                features.removeOption (urid);

                switch (in.ConsumeIntegralInRange (0, 5))
                {
                    case 0: break;
                    case 1: { const auto v = in.ConsumeIntegralInRange<int32_t> (-2, 70000); features.addOption (urid, map.map (LV2_ATOM__Int), &v, sizeof (v)); break; }
                    case 2: { const auto v = in.ConsumeIntegral<int32_t>(); features.addOption (urid, map.map (LV2_ATOM__Int), &v, sizeof (v)); break; }
                    case 3: { const auto v = in.ConsumeIntegral<int64_t>(); features.addOption (urid, map.map (LV2_ATOM__Long), &v, sizeof (v)); break; }
                    case 4: { const auto v = in.ConsumeFloatingPoint<float>(); features.addOption (urid, map.map (LV2_ATOM__Float), &v, sizeof (v)); break; }
                    default:
                    {
                        const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 16));
                        features.addOption (urid, anyType(), bytes.data(), (uint32_t) bytes.size());
                        break;
                    }
                }
            }

            auto created = Lv2Instance::create (bundle().plugin, rate, features);

            // A host must offer these; without them the plug-in cannot be made.
            if (! features.withOptions || ! features.withBoundedBlockLength || ! features.withMap || ! (rate >= 8000.0 && rate <= 768000.0))
                check (created == nullptr, "an instance without the required features or with an unusable rate");

            if (created != nullptr)
                created->activate();

            return created;
        }

        LV2_URID anyType()
        {
            const char* const types[] = { LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__Float, LV2_ATOM__Double, LV2_ATOM__Bool,
                                          LV2_ATOM__String, LV2_ATOM__URID, LV2_ATOM__Object, LV2_ATOM__Blank, LV2_ATOM__Sequence,
                                          LV2_ATOM__Tuple, LV2_ATOM__Chunk, LV2_MIDI__MidiEvent, LV2_PATCH__Set, LV2_TIME__Position };
            return in.ConsumeIntegralInRange (0, 7) == 0 ? in.ConsumeIntegral<uint32_t>() : map.map (in.PickValueInArray (types));
        }

        int64_t anyFrame()
        {
            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:  return in.ConsumeIntegral<int64_t>();
                case 1:  return in.ConsumeIntegralInRange<int64_t> (-2, 2 * defaultBlock);
                default: return in.ConsumeIntegralInRange<int64_t> (0, defaultBlock - 1);
            }
        }

        double anyValue()
        {
            const double values[] = { 0.0, -0.0, 1.0, -1.0, 0.5, 4.0, 64.0, 100.0, 1.0e6, -1.0e6, 1.0e300,
                                      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min() };
            return in.ConsumeBool() ? in.PickValueInArray (values) : in.ConsumeFloatingPoint<double>();
        }

        std::string anyParameter()
        {
            return in.ConsumeIntegralInRange (0, 15) == 0 ? in.ConsumeRandomLengthString (16) : std::string (in.PickValueInArray (parameterIds));
        }

        /** The framework's base64 form ("<length>.<digits>") of the bytes, its length as claimed. */
        static std::string juceBase64 (const std::vector<uint8_t>& bytes, const std::string& length)
        {
            static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
            std::string digits;

            for (size_t bit = 0; bit < bytes.size() * 8; bit += 6)
            {
                int value = 0;

                for (size_t i = 0; i < 6 && bit + i < bytes.size() * 8; ++i)
                    value |= ((bytes[(bit + i) / 8] >> ((bit + i) % 8)) & 1) << i;

                digits += table[value];
            }

            return length + "." + digits;
        }

        void restoreCraftedProperty()
        {
            const char* const keys[] = { "StateString", "Program" };
            const auto key = in.ConsumeIntegralInRange (0, 7) == 0 ? in.ConsumeRandomLengthString (16) : std::string (in.PickValueInArray (keys));

            if (in.ConsumeBool())
            {
                // A state string around a saved one, or of any bytes.
                auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 256));
                const auto length = in.ConsumeBool() ? std::to_string (bytes.size()) : in.ConsumeRandomLengthString (12);
                auto text = juceBase64 (bytes, length);
                text.push_back (0);
                text.resize (in.ConsumeIntegralInRange<size_t> (0, text.size()));
                instance->restoreProperty (key, text.data(), text.size(), map.map (LV2_ATOM__String));
            }
            else
            {
                const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 64));
                instance->restoreProperty (key, bytes.data(), bytes.size(), anyType(), in.ConsumeIntegral<uint32_t>());
            }
        }

        void rawSequence()
        {
            // A sequence header with any claimed size and type, then any bytes. The size stays within
            // the host's buffer (64 KiB): a sequence that claims more than the buffer that holds it
            // is the host's own fault, which no plug-in can see; events that claim more than the
            // sequence are the plug-in's to catch.
            std::vector<uint8_t> bytes (16, 0);
            const auto body = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 512));
            const auto claimed = in.ConsumeBool() ? (uint32_t) (body.size() + 8) : in.ConsumeIntegralInRange<uint32_t> (0, (1 << 16) - 8);
            const auto type = in.ConsumeIntegralInRange (0, 7) == 0 ? anyType() : map.map (LV2_ATOM__Sequence);
            std::memcpy (bytes.data(), &claimed, sizeof (claimed));
            std::memcpy (bytes.data() + 4, &type, sizeof (type));
            bytes.insert (bytes.end(), body.begin(), body.end());
            instance->setRawInput (bytes);
        }

        void runBlock (uint32_t numSamples, bool audio, bool input, bool output)
        {
            instance->run (numSamples, audio, input, output);

            if (! audio)
                return;

            for (const auto* channel : { &instance->left(), &instance->right() })
                for (const auto sample : *channel)
                    check (std::isfinite (sample) && std::abs (sample) <= outputBound, "a sample that is not finite or out of bounds");
        }

        void checkReportedParameters()
        {
            const auto& sequence = instance->output();
            check (sequence.atom.type == map.map (LV2_ATOM__Sequence), "a block whose atom output is no sequence");

            LV2_ATOM_SEQUENCE_FOREACH (&sequence, event)
            {
                if (event->body.type != map.map (LV2_ATOM__Object))
                    continue;

                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body),
                                     map.map (LV2_PATCH__property), &property, map.map (LV2_PATCH__value), &value, 0);

                if (property == nullptr || value == nullptr || value->type != map.map (LV2_ATOM__Float))
                    continue;

                const std::string uri = map.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                const auto v = reinterpret_cast<const LV2_Atom_Float*> (value)->body;

                for (const auto& parameter : bundle().parameters)
                    if (parameter.uri == uri)
                        check (v >= parameter.minimum && v <= parameter.maximum, "a parameter that is not finite or out of its range");
            }
        }

        void step()
        {
            switch (in.ConsumeIntegralInRange (0, 10))
            {
                case 0:
                {
                    auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 8));
                    instance->addMidi (anyFrame(), std::move (bytes));
                    break;
                }
                case 1:  instance->noteOn (anyFrame(), in.ConsumeIntegral<uint8_t>() & 0x7f, in.ConsumeIntegral<uint8_t>() & 0x7f); break;
                case 2:  instance->setParameter (anyParameter(), anyValue(), anyFrame(), in.ConsumeBool()); break;
                case 3:
                {
                    const auto frame = anyFrame();
                    const auto type = anyType();
                    const auto body = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (0, 64));
                    instance->addEvent (frame, type, body.data(), (uint32_t) body.size());
                    break;
                }
                case 4:  rawSequence(); break;
                case 5:
                {
                    const auto numSamples = in.ConsumeIntegralInRange (0, 63) == 0 ? in.ConsumeIntegralInRange<uint32_t> (0, 40000)
                                                                                  : in.ConsumeIntegralInRange<uint32_t> (0, 2 * defaultBlock);
                    const auto connected = in.ConsumeIntegralInRange (0, 7);
                    runBlock (numSamples, (connected & 1) == 0, (connected & 2) == 0, (connected & 4) == 0);
                    break;
                }
                case 6:  instance->setOutputCapacity (in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t> (0, 512) : 1u << 16); break;
                case 7:  restoreCraftedProperty(); break;
                case 8:
                {
                    instance->storeProperties();
                    const auto saved = instance->saveState();
                    check (instance->restoreState (saved), "a saved state that lilv cannot read back");
                    break;
                }
                case 9:
                {
                    // The control ports: latency (output), free-wheeling and enabled (inputs).
                    const auto port = in.ConsumeIntegralInRange<size_t> (0, 2);
                    controls[port] = (float) anyValue();
                    const char* const symbols[] = { "latency", "freeWheeling", "enabled" };
                    instance->connectPort (bundle().plugin.getPortIndex (symbols[port]), in.ConsumeBool() ? &controls[port] : nullptr);
                    break;
                }
                default:
                    if (in.ConsumeBool())
                        instance->activate();
                    else
                        instance->deactivate();
                    break;
            }
        }

        FuzzedDataProvider& in;
        UridMap& map;
        std::unique_ptr<Lv2Instance> fresh;
        Lv2Instance* instance = nullptr;
        double rate = defaultRate;

        // Owned here, since a port may stay connected to them after the input; reconnected or
        // dropped by each input that touches them.
        static inline float controls[3] {};
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const SlowestInput::Timer timer;
    FuzzedDataProvider input (data, size);
    Host (input).run();
    return 0;
}
