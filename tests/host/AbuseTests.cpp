#include "HostTestFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>

using namespace quarn::vst3host;
using Steinberg::int32;

// The hosts' habits that break plug-ins, driven through the real VST3 interfaces of the bundle.
// Whatever a case does, every block must be accepted and its output finite, free of denormals
// and within outputBound, and once every note is released the output must end in exact silence
// within a bound set by the release and space, and not while it is above -80 dBFS.
namespace
{
    /*  The loudest output the signal chain can give. A voice adds at most 4/3 (the clipper's
        ceiling) x 0.06 (the level at full velocity) x 1 (the envelope) = 0.08 to each channel,
        so eight voices give 0.64. The reverb feeds (left + right) x 0.015 <= 0.0192 into eight
        combs; each comb's response is positive and sums to 1 / (1 - feedback) <= 1 / 0.02, so
        their sum stays within 8 x 0.96; each of the four all-passes in series at most triples
        its input (its response sums to 3 in magnitude); the wet gain is at most 3 x 0.8 and the
        dry gain at most 2. That is 2.4 x 7.68 x 81 + 2 x 0.64 < 1495, and the master gain
        of at most 10^0.3 makes it < 2985.
    */
    constexpr float outputBound = 2985.0f;

    constexpr int32 largestBlock = 8192;
    const char* const parameterIds[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };
    constexpr Steinberg::Vst::ParamID bypassId = 0x62797073;

    /** Processes one block of numSamples into a stereo output with no events, straight through
        the processor, since PluginInstance::process refuses blocks it was not set up for.
    */
    Steinberg::tresult processStereo (PluginInstance& instance, int32 numSamples, float* left, float* right)
    {
        float* channels[] { left, right };
        Steinberg::Vst::AudioBusBuffers output;
        output.numChannels = 2;
        output.channelBuffers32 = channels;

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numOutputs = 1;
        data.outputs = &output;

        return instance.getProcessor()->process (data);
    }

    /** One instance driven block by block, checking every block it renders and keeping track
        of the notes it has started.
    */
    class Abuser
    {
    public:
        explicit Abuser (const Module& moduleToLoad)  : module (moduleToLoad), instance (moduleToLoad) {}

        ~Abuser()
        {
            instance.setProcessing (false);
            instance.setActive (false);
        }

        void start (double sampleRate, int32 maxBlockSize)
        {
            EXPECT_EQ (instance.setupProcessing (sampleRate, maxBlockSize), Steinberg::kResultOk);
            EXPECT_EQ (instance.setActive (true), Steinberg::kResultOk);
            EXPECT_EQ (instance.setProcessing (true), Steinberg::kResultOk);
            announcedBlockSize = maxBlockSize;
        }

        /** Renders one block of the given size and checks its output. */
        void block (int32 numSamples, const std::vector<NoteEvent>& notes = {}, const std::vector<ParameterChange>& changes = {})
        {
            for (const auto& note : notes)
            {
                if (note.type == NoteEvent::Type::noteOn && note.velocity > 0.0f)
                    held.insert ({ note.channel, note.pitch });
                else
                    held.erase ({ note.channel, note.pitch });
            }

            ASSERT_EQ (instance.process (numSamples, notes, changes, left.data(), right.data()), Steinberg::kResultOk)
                << numSamples << " samples";
            check (numSamples);
        }

        /** Renders blocks of the given size for about the given time. */
        void play (double seconds, int32 blockSize)
        {
            const auto end = instance.getProcessContext().projectTimeSamples + (Steinberg::int64) (seconds * instance.getProcessContext().sampleRate);

            while (instance.getProcessContext().projectTimeSamples < end && ! testing::Test::HasFatalFailure())
                block (blockSize);
        }

        /** A note-on for each of the given notes at the given offset. */
        static std::vector<NoteEvent> noteOns (const std::vector<std::pair<int16_t, int16_t>>& channelsAndPitches, int32 offset = 0)
        {
            std::vector<NoteEvent> result;

            for (const auto& [channel, pitch] : channelsAndPitches)
                result.push_back ({ NoteEvent::Type::noteOn, offset, channel, pitch, 1.0f });

            return result;
        }

        /** Releases every note still held, with the bypass off and the parameters as they are,
            and expects exact silence within a bound set by the release and space: the voices
            end within their release time (their envelopes step in single precision and may end
            up to 0.1 % after it), the reverb's tail within tailSilenceBound after that. Where
            the reverb carries sound on past the voices, it ends only after 90 ms below -80 dBFS
            at the output.
        */
        void releaseEverythingAndExpectSilence()
        {
            std::vector<NoteEvent> offs;

            for (const auto& [channel, pitch] : held)
                offs.push_back ({ NoteEvent::Type::noteOff, 0, channel, pitch, 0.0f });

            const auto released = instance.getProcessContext().projectTimeSamples;
            block (announcedBlockSize, offs, { { bypassId, 0, 0.0 } });

            const auto settings = currentSettings();
            const auto sampleRate = instance.getProcessContext().sampleRate;
            const auto deadline = released + (Steinberg::int64) ((1.002 * settings.release + tailSilenceBound (settings.space)) * sampleRate)
                                + announcedBlockSize;
            // -80 dBFS at the output, where the tail is heard; below unity master, -80 dBFS before
            // the master gain, since a quieter master does not end the tail sooner.
            const auto audible = 1.01e-4f * std::min (1.0f, settings.masterGain);
            Steinberg::int64 lastSound = -1, lastAudible = -1;

            // Notes where the last block sounded, and where it was above -80 dBFS.
            const auto scan = [&]
            {
                const auto blockStart = instance.getProcessContext().projectTimeSamples - announcedBlockSize;

                for (int32 i = 0; i < announcedBlockSize; ++i)
                {
                    const auto magnitude = std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i]));
                    lastSound = magnitude > 0.0f ? blockStart + i : lastSound;
                    lastAudible = magnitude >= audible ? blockStart + i : lastAudible;
                }
            };

            scan();

            // Until a second of exact silence, or a second past the deadline.
            while (instance.getProcessContext().projectTimeSamples < std::min (std::max (lastSound, released), deadline) + (Steinberg::int64) sampleRate)
            {
                ASSERT_NO_FATAL_FAILURE (block (announcedBlockSize));
                scan();
            }

            EXPECT_LE (lastSound, deadline)
                << "sound " << (double) (lastSound - released) / sampleRate << " s after the release; allowed "
                << (double) (deadline - released) / sampleRate << " s";

            if (settings.space > 0.0 && lastAudible >= 0)
            {
                EXPECT_GE (lastSound - lastAudible, (Steinberg::int64) (0.09 * sampleRate))
                    << "the tail ends " << (double) (lastSound - lastAudible) / sampleRate << " s after it was last above -80 dBFS";
            }
        }

        /** Renders a block of more samples than setupProcessing announced, as some hosts do,
            with no events.
        */
        void unannouncedBlock (int32 numSamples)
        {
            ASSERT_EQ (processStereo (instance, numSamples, left.data(), right.data()), Steinberg::kResultOk)
                << numSamples << " samples";
            check (numSamples);
        }

        float loudest() const   { return loudestSample; }

        struct Settings
        {
            double space, release;
            float masterGain;
        };

        /** The settings that shape the end of the sound, in their own units. */
        Settings currentSettings()
        {
            // The controller takes the processor's values when handed its state, as after loading.
            instance.setControllerComponentState (instance.getState());
            const auto normalised = [this] (const char* id) { return instance.getController()->getParamNormalized (hashedParameterId (id)); };

            return { normalised ("space"),
                     8.0 * std::pow (normalised ("release"), 1.0 / 0.3),
                     (float) std::pow (10.0, (-12.0 + 15.0 * normalised ("master")) / 10.0) };
        }

        const Module& module;
        PluginInstance instance;
        std::mt19937 random { 9 };

    private:
        void check (int32 numSamples)
        {
            for (const auto* channel : { &left, &right })
            {
                for (int32 i = 0; i < numSamples; ++i)
                {
                    const auto sample = (*channel)[(size_t) i];
                    const auto magnitude = std::abs (sample);

                    if (! std::isfinite (sample) || (sample != 0.0f && magnitude < std::numeric_limits<float>::min())
                        || magnitude > outputBound)
                    {
                        ADD_FAILURE() << "sample " << i << " of a " << numSamples << "-sample block is " << sample;
                        return;
                    }

                    loudestSample = std::max (loudestSample, magnitude);
                }
            }
        }

        int32 announcedBlockSize = 512;
        std::set<std::pair<int16_t, int16_t>> held;
        std::vector<float> left = std::vector<float> (largestBlock), right = std::vector<float> (largestBlock);
        float loudestSample = 0.0f;
    };

    std::vector<ParameterChange> everyParameterAt (double normalised, int32 offset = 0)
    {
        std::vector<ParameterChange> changes;

        for (const auto* id : parameterIds)
            changes.push_back ({ hashedParameterId (id), offset, normalised });

        return changes;
    }

    std::vector<std::pair<int16_t, int16_t>> chord (int16_t channel, std::initializer_list<int16_t> pitches)
    {
        std::vector<std::pair<int16_t, int16_t>> result;

        for (const auto pitch : pitches)
            result.push_back ({ channel, pitch });

        return result;
    }

    //==============================================================================
    struct AbuseCase
    {
        const char* name;
        std::function<void (Abuser&)> run;
    };

    const AbuseCase abuseCases[] =
    {
        { "SampleRatesFrom22050To192000", [] (Abuser& a)
        {
            for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
            {
                a.instance.setProcessing (false);
                a.instance.setActive (false);
                a.start (rate, 512);
                a.block (512, Abuser::noteOns (chord (0, { 21, 60, 108, 127 })));
                a.play (0.2, 512);
            }
        } },

        { "SampleRateChangedWithoutDeactivating", [] (Abuser& a)
        {
            a.block (512, Abuser::noteOns (chord (0, { 48, 55, 64 })));

            for (const auto rate : { 192000.0, 22050.0, 96000.0, 44100.0, 176400.0, 48000.0 })
            {
                EXPECT_EQ (a.instance.setupProcessing (rate, 512), Steinberg::kResultOk);
                a.play (0.1, 512);
            }
        } },

        { "BlockSizesFrom1To8192VaryingEveryBlock", [] (Abuser& a)
        {
            a.instance.setProcessing (false);
            a.instance.setActive (false);
            a.start (48000.0, largestBlock);
            const int32 sizes[] = { 1, 2, 3, 7, 16, 31, 64, 100, 127, 500, 1024, 1999, 4096, 8191, 8192 };

            for (int i = 0; i < 300 && ! testing::Test::HasFatalFailure(); ++i)
            {
                const auto size = sizes[a.random() % std::size (sizes)];
                const auto pitch = (int16_t) (24 + a.random() % 80);
                const auto offset = (int32) (a.random() % (uint32_t) size);
                a.block (size, { { i % 3 == 2 ? NoteEvent::Type::noteOff : NoteEvent::Type::noteOn, offset, 0, pitch, 0.8f } });
            }
        } },

        { "BlocksLargerThanAnnounced", [] (Abuser& a)
        {
            a.block (512, Abuser::noteOns (chord (0, { 40, 47, 52, 59, 64, 71, 76, 83 })));

            for (const int32 size : { 513, 1024, 4096, 8192, 600, 8192 })
            {
                ASSERT_NO_FATAL_FAILURE (a.unannouncedBlock (size));
                a.block (512);
            }
        } },

        { "ZeroSampleBlocksWithEventsAndChanges", [] (Abuser& a)
        {
            for (int i = 0; i < 200 && ! testing::Test::HasFatalFailure(); ++i)
            {
                a.block (0, Abuser::noteOns (chord ((int16_t) (i % 16), { (int16_t) (30 + i % 60) })), everyParameterAt (i % 2));
                a.block (i % 5 == 0 ? 0 : 64);
            }
        } },

        { "SixtyFourNotesAtOnceOnAllSixteenChannels", [] (Abuser& a)
        {
            std::vector<std::pair<int16_t, int16_t>> notes;

            for (int16_t i = 0; i < 64; ++i)
                notes.push_back ({ (int16_t) (i % 16), (int16_t) (30 + i) });

            a.block (512, Abuser::noteOns (notes));
            a.play (0.3, 512);
            a.block (512, Abuser::noteOns (notes, 511));
            a.play (0.3, 512);
        } },

        { "NoteOffsForNotesNeverStarted", [] (Abuser& a)
        {
            for (int16_t channel = 0; channel < 16; ++channel)
            {
                std::vector<NoteEvent> offs;

                for (int16_t pitch = 0; pitch < 128; pitch += 3)
                    offs.push_back ({ NoteEvent::Type::noteOff, pitch % 512, channel, pitch, 0.5f });

                std::sort (offs.begin(), offs.end(), [] (auto& x, auto& y) { return x.sampleOffset < y.sampleOffset; });
                a.block (512, offs);
            }

            a.block (512, Abuser::noteOns (chord (3, { 60 })));
            a.block (512, { { NoteEvent::Type::noteOff, 100, 3, 61, 0.0f }, { NoteEvent::Type::noteOff, 200, 4, 60, 0.0f } });
            a.play (0.2, 512);
        } },

        { "NoteOnsAtTheLastSampleOfTheBlock", [] (Abuser& a)
        {
            for (int i = 0; i < 50; ++i)
            {
                a.block (512, Abuser::noteOns (chord ((int16_t) (i % 16), { (int16_t) (40 + i) }), 511));
                a.block (1, Abuser::noteOns (chord ((int16_t) (i % 16), { (int16_t) (41 + i) }), 0));
            }
        } },

        { "EveryParameterAtItsMinimumThenItsMaximum", [] (Abuser& a)
        {
            for (const auto value : { 0.0, 1.0 })
            {
                std::vector<ParameterChange> changes;

                for (const auto& info : a.instance.getParameterInfos())
                    if (info.id != bypassId)
                        changes.push_back ({ info.id, 0, value });

                a.block (512, Abuser::noteOns (chord (0, { 36, 60, 84 })), changes);
                a.play (0.5, 512);
            }

            // Leaves the MIDI controllers (sustain pedal among them) at rest.
            std::vector<ParameterChange> rest;

            for (const auto& info : a.instance.getParameterInfos())
                if (std::find_if (std::begin (parameterIds), std::end (parameterIds), [&] (auto* id) { return hashedParameterId (id) == info.id; })
                      == std::end (parameterIds))
                    rest.push_back ({ info.id, 0, 0.0 });

            a.block (512, {}, rest);
        } },

        { "EveryParameterJumpingBetweenItsExtremesEveryBlock", [] (Abuser& a)
        {
            a.block (512, Abuser::noteOns (chord (0, { 36, 48, 60, 72, 84, 96, 100, 110 })));

            for (int i = 0; i < 400 && ! testing::Test::HasFatalFailure(); ++i)
                a.block (256, {}, everyParameterAt (i % 2));
        } },

        { "AutomationOfAllNineParametersAtOffsetsInsideBlocks", [] (Abuser& a)
        {
            a.block (512, Abuser::noteOns (chord (0, { 40, 52, 64, 76 })));

            for (int i = 0; i < 400 && ! testing::Test::HasFatalFailure(); ++i)
            {
                std::vector<ParameterChange> changes;

                for (const auto* id : parameterIds)
                {
                    int32 offsets[4];

                    for (auto& offset : offsets)
                        offset = (int32) (a.random() % 512);

                    std::sort (std::begin (offsets), std::end (offsets));

                    for (const auto offset : offsets)
                        changes.push_back ({ hashedParameterId (id), offset, std::uniform_real_distribution<double> (0.0, 1.0) (a.random) });
                }

                a.block (512, i % 40 == 0 ? Abuser::noteOns (chord (1, { (int16_t) (30 + i % 70) }), i % 512) : std::vector<NoteEvent> {}, changes);
            }
        } },

        { "BypassToggledWhileNotesSound", [] (Abuser& a)
        {
            a.block (512, Abuser::noteOns (chord (0, { 50, 57, 62, 69 })));

            for (int i = 0; i < 100 && ! testing::Test::HasFatalFailure(); ++i)
                a.block (256, i % 7 == 0 ? Abuser::noteOns (chord (2, { (int16_t) (40 + i) }), 128) : std::vector<NoteEvent> {},
                         { { bypassId, (int32) (i * 37 % 256), (double) (i % 2) } });
        } },

        { "ActiveAndProcessingToggledRepeatedly", [] (Abuser& a)
        {
            a.block (512, Abuser::noteOns (chord (0, { 45, 52, 57 })));

            for (int i = 0; i < 60 && ! testing::Test::HasFatalFailure(); ++i)
            {
                EXPECT_EQ (a.instance.setProcessing (false), Steinberg::kResultOk);

                if (i % 2 == 0)
                {
                    EXPECT_EQ (a.instance.setActive (false), Steinberg::kResultOk);
                    EXPECT_EQ (a.instance.setActive (true), Steinberg::kResultOk);
                }

                if (i % 3 != 0)
                {
                    EXPECT_EQ (a.instance.setProcessing (true), Steinberg::kResultOk);
                }

                a.block (512, Abuser::noteOns (chord ((int16_t) (i % 16), { (int16_t) (30 + i) })));
            }

            EXPECT_EQ (a.instance.setProcessing (true), Steinberg::kResultOk);
        } },

        { "StateRestoredWhileNotesSound", [] (Abuser& a)
        {
            a.block (512, {}, everyParameterAt (1.0));
            const auto loud = a.instance.getState();
            a.block (512, {}, everyParameterAt (0.0));
            const auto quiet = a.instance.getState();

            a.block (512, Abuser::noteOns (chord (0, { 36, 60, 72, 84, 96 })));

            for (int i = 0; i < 40 && ! testing::Test::HasFatalFailure(); ++i)
            {
                EXPECT_EQ (a.instance.setState (i % 2 == 0 ? loud : quiet), Steinberg::kResultOk);
                a.block (512);
            }
        } },
    };

    class HostAbuse : public QuarnHostWithParam<AbuseCase>
    {
    };

    //==============================================================================
    // Calls that a careless host or a crafted file makes, each refused or harmless: they change
    // nothing they should not, and the instance plays as before afterwards.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    /** Every parameter's normalised value as the controller reports it. */
    std::vector<double> parameterValues (PluginInstance& instance)
    {
        std::vector<double> values;

        for (const auto& info : instance.getParameterInfos())
            values.push_back (instance.getController()->getParamNormalized (info.id));

        return values;
    }

    void expectEveryParameterFiniteAndInRange (PluginInstance& instance)
    {
        const auto infos = instance.getParameterInfos();

        for (const auto& info : infos)
        {
            const auto value = instance.getController()->getParamNormalized (info.id);
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0 && value <= 1.0) << info.title << " is " << value;
        }
    }

    constexpr size_t trailerEndSize = 8 + 15;   // the private data's length, then "JUCEPrivateData"

    /** The state of an instance with every parameter and the bypass at 0.9, and its parameters' values. */
    std::pair<std::vector<std::uint8_t>, std::vector<double>> stateAtPointNine (const Module& module)
    {
        PluginInstance other (module);
        auto changes = everyParameterAt (0.9);
        changes.push_back ({ bypassId, 0, 0.9 });
        EXPECT_EQ (other.setupProcessing (48000.0, 512), Steinberg::kResultOk);
        EXPECT_EQ (other.setActive (true), Steinberg::kResultOk);
        std::vector<float> left (512), right (512);
        EXPECT_EQ (other.process (512, {}, changes, left.data(), right.data()), Steinberg::kResultOk);

        // The controller learns the processor's values as a host tells it of a state.
        const auto state = other.getState();
        other.setControllerComponentState (state);
        return { state, parameterValues (other) };
    }

    void writeLittleEndian (std::uint8_t* bytes, std::uint64_t value)
    {
        for (size_t i = 0; i < 8; ++i)
            bytes[i] = (std::uint8_t) (value >> (8 * i));
    }

    /** Loads a state that the plug-in must refuse: the component and the controller answer
        kResultFalse, and nothing changes.
    */
    void expectStateRefused (Abuser& a, const std::vector<std::uint8_t>& state)
    {
        const auto before = a.instance.getState();
        EXPECT_EQ (a.instance.setState (state), Steinberg::kResultFalse);
        EXPECT_EQ (a.instance.setControllerComponentState (state), Steinberg::kResultFalse);
        EXPECT_EQ (a.instance.getState(), before) << "a refused state changed the instance";
    }

    /** Loads the state at 0.9 with its trailer's private-data length replaced by one that claims
        more bytes than the state holds (a function of the state's size): it is refused.
    */
    void expectStateIgnored (Abuser& a, const std::function<std::uint64_t (size_t stateSize)>& claimedLength)
    {
        auto state = stateAtPointNine (a.module).first;
        const auto length = claimedLength (state.size());
        writeLittleEndian (state.data() + state.size() - trailerEndSize, length);

        SCOPED_TRACE ("a trailer claiming " + std::to_string (length) + " bytes");
        expectStateRefused (a, state);
    }

    /** The length of a saved state's private data, as its trailer gives it. */
    std::uint64_t privateDataLength (const std::vector<std::uint8_t>& state)
    {
        std::uint64_t length = 0;

        for (size_t i = 8; i-- > 0;)
            length = (length << 8) | state[state.size() - trailerEndSize + i];

        return length;
    }

    /** Loads the state at 0.9 with the trailer's private data replaced by the given bytes: the
        parameters load, and the bypass reads as given (as on for private data that the framework
        reads the bypass from).
    */
    void expectPrivateDataReadWithBypass (Abuser& a, const std::vector<std::uint8_t>& privateData, double bypass)
    {
        const auto [state, values] = stateAtPointNine (a.module);
        std::vector<std::uint8_t> crafted (state.begin(), state.end() - (std::ptrdiff_t) (trailerEndSize + privateDataLength (state)));
        crafted.insert (crafted.end(), privateData.begin(), privateData.end());
        crafted.resize (crafted.size() + 8);
        writeLittleEndian (crafted.data() + crafted.size() - 8, privateData.size());
        crafted.insert (crafted.end(), state.end() - 15, state.end());

        // The processor's block is taken: so is the state, whatever its private data.
        EXPECT_EQ (a.instance.setState (crafted), Steinberg::kResultOk);
        EXPECT_EQ (a.instance.setControllerComponentState (crafted), Steinberg::kResultOk);
        auto expected = values;
        expected[9] = bypass;   // the bypass, listed after the nine
        EXPECT_EQ (parameterValues (a.instance), expected);
    }

    /** The same with private data that does not hold a tree the framework can read safely: the
        bypass reads as off, as for any private data that does not hold the bypass state.
    */
    void expectPrivateDataReadAsEmpty (Abuser& a, const std::vector<std::uint8_t>& privateData)
    {
        expectPrivateDataReadWithBypass (a, privateData, 0.0);
    }

    /** The head of a value tree as the framework streams it: its type, then the counts of its
        properties and of its children, each as a 4-byte compressed int.
    */
    std::vector<std::uint8_t> treeHead (const char* type, std::int32_t numProperties, std::int32_t numChildren)
    {
        std::vector<std::uint8_t> bytes (type, type + std::strlen (type) + 1);

        for (const auto count : { numProperties, numChildren })
        {
            bytes.push_back (4);

            for (int i = 0; i < 4; ++i)
                bytes.push_back ((std::uint8_t) (count >> (8 * i)));
        }

        return bytes;
    }

    /** The framework's private data with its bypass on and the given number of further
        properties (each a boolean), then the bytes given for its children.
    */
    std::vector<std::uint8_t> privateDataWithBypass (std::int32_t numFurtherProperties, const std::vector<std::uint8_t>& children)
    {
        auto bytes = treeHead ("JUCEPrivateData", 1 + numFurtherProperties, 0);
        bytes.resize (bytes.size() - 5);   // the children come last

        const auto addTrue = [&bytes] (const std::string& name)
        {
            bytes.insert (bytes.end(), name.begin(), name.end());
            bytes.insert (bytes.end(), { 0, 0x01, 0x01, 0x02 });   // the zero after the name, a value of one byte, true
        };

        addTrue ("Bypass");

        for (std::int32_t i = 0; i < numFurtherProperties; ++i)
            addTrue ("p" + std::to_string (i));

        bytes.insert (bytes.end(), children.begin(), children.end());
        return bytes;
    }

    /** A <state> document with the given number of attributes on its root, around a parameter's new value. */
    std::string stateWithAttributes (int numAttributes)
    {
        std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<state";

        for (int i = 0; i < numAttributes; ++i)
            document += " a" + std::to_string (i) + "=\"0\"";

        return document + "><PARAM id=\"space\" value=\"0.9\"/></state>";
    }

    /** Loads a state of the processor's block for the given document, as the framework lays one
        out, and the current state's trailer: the state is refused, and nothing changes.
    */
    void expectDocumentIgnored (Abuser& a, const std::string& document)
    {
        const auto before = a.instance.getState();
        std::vector<std::uint8_t> state { 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0 };   // the magic number, then the length
        const auto length = (std::uint32_t) document.size() + 1;

        for (int i = 0; i < 4; ++i)
            state[4 + (size_t) i] = (std::uint8_t) (length >> (8 * i));

        state.insert (state.end(), document.begin(), document.end());
        state.push_back (0);
        state.insert (state.end(), before.end() - (std::ptrdiff_t) (8 + privateDataLength (before) + trailerEndSize), before.end());

        expectStateRefused (a, state);
    }

    /** Refused setups of an instance that was never set up, then activated anyway: silence. */
    void expectSetupsRefusedThenSilence (Abuser& a, std::initializer_list<std::pair<double, int32>> setups)
    {
        for (const auto& [rate, maxBlockSize] : setups)
            EXPECT_EQ (a.instance.setupProcessing (rate, maxBlockSize), Steinberg::kResultFalse)
                << rate << " Hz, " << maxBlockSize << " samples";

        EXPECT_EQ (a.instance.setActive (true), Steinberg::kResultOk);
        EXPECT_EQ (a.instance.setProcessing (true), Steinberg::kResultOk);

        for (int i = 0; i < 20 && ! testing::Test::HasFatalFailure(); ++i)
            a.unannouncedBlock (512);

        EXPECT_EQ (a.loudest(), 0.0f);
    }

    /** The same refused setups while a chord plays at 48 kHz: the chord plays on. */
    void expectSetupsRefusedWhilePlaying (Abuser& a, std::initializer_list<std::pair<double, int32>> setups)
    {
        a.start (48000.0, 512);
        a.block (512, Abuser::noteOns (chord (0, { 45, 57, 64 })));

        for (const auto& [rate, maxBlockSize] : setups)
        {
            EXPECT_EQ (a.instance.setupProcessing (rate, maxBlockSize), Steinberg::kResultFalse)
                << rate << " Hz, " << maxBlockSize << " samples";
            a.instance.setProcessing (false);
            a.instance.setActive (false);
            EXPECT_EQ (a.instance.setActive (true), Steinberg::kResultOk);
            EXPECT_EQ (a.instance.setProcessing (true), Steinberg::kResultOk);
            a.play (0.05, 512);
        }

        EXPECT_GT (a.loudest(), 0.01f);
    }

    /** One block carrying the value for the given parameters: it changes nothing. */
    void expectValueIgnored (Abuser& a, double value, const std::vector<Steinberg::Vst::ParamID>& ids)
    {
        a.start (48000.0, 512);
        a.block (512, Abuser::noteOns (chord (0, { 50, 62, 69 })));
        const auto before = parameterValues (a.instance);
        const auto stateBefore = a.instance.getState();

        std::vector<ParameterChange> changes;

        for (const auto id : ids)
            changes.push_back ({ id, 0, value });

        a.block (512, {}, changes);
        EXPECT_EQ (parameterValues (a.instance), before) << "a change to " << value << " was not ignored";

        // The processor's own values and the bypass, as its saved state holds them.
        EXPECT_EQ (a.instance.getState(), stateBefore) << "a change to " << value << " reached the processor";
        a.play (0.2, 512);
    }

    std::vector<Steinberg::Vst::ParamID> nineParametersAndBypass()
    {
        std::vector<Steinberg::Vst::ParamID> ids;

        for (const auto* id : parameterIds)
            ids.push_back (hashedParameterId (id));

        ids.push_back (bypassId);
        return ids;
    }

    std::vector<Steinberg::Vst::ParamID> someMidiControllers()
    {
        constexpr Steinberg::Vst::ParamID first = 0x6d636d00;
        return { first, first + 1, first + 64, first + 127, first + 128, first + 129, first + 15 * 130 + 129 };
    }

    /** The nine, the bypass and MIDI-controller parameters of every kind. */
    std::vector<Steinberg::Vst::ParamID> everyKindOfParameter()
    {
        auto ids = nineParametersAndBypass();
        const auto midiControllers = someMidiControllers();
        ids.insert (ids.end(), midiControllers.begin(), midiControllers.end());
        return ids;
    }

    const AbuseCase hostileCallCases[] =
    {
        { "StateOfRandomBytes", [] (Abuser& a)
        {
            std::mt19937 random (26);
            std::vector<std::uint8_t> bytes (1000);
            std::generate (bytes.begin(), bytes.end(), [&random] { return (std::uint8_t) random(); });
            expectStateRefused (a, bytes);
        } },

        { "StateWithAnotherRootTag", [] (Abuser& a)
        {
            expectDocumentIgnored (a, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"space\" value=\"0.9\"/></PARAMETERS>");
        } },

        // A saved state cut off in the middle of its document, as a truncated file holds it.
        { "StateCutOffInItsDocument", [] (Abuser& a)
        {
            const auto state = stateAtPointNine (a.module).first;
            expectStateRefused (a, { state.begin(), state.begin() + (std::ptrdiff_t) state.size() / 2 });
        } },

        { "StateTrailerClaiming100MillionBytes",  [] (Abuser& a) { expectStateIgnored (a, [] (size_t) { return 100000000; }); } },
        { "StateTrailerClaiming2To31Minus1Bytes", [] (Abuser& a) { expectStateIgnored (a, [] (size_t) { return 0x7fffffff; }); } },
        { "StateTrailerClaiming2To64Minus1Bytes", [] (Abuser& a) { expectStateIgnored (a, [] (size_t) { return ~(std::uint64_t) 0; }); } },

        // Every byte before the 8-byte zero that opens the trailer, and one more.
        { "StateTrailerClaimingOneByteMoreThanTheStateHolds", [] (Abuser& a)
        {
            expectStateIgnored (a, [] (size_t size) { return (std::uint64_t) (size - 15 - 8 - 8 + 1); });
        } },

        { "StateTrailerWithBillionsOfPropertiesInItsPrivateData", [] (Abuser& a)
        {
            expectPrivateDataReadAsEmpty (a, treeHead ("JUCEPrivateData", 0x7fffffff, 0));
        } },

        { "StateTrailerWithBillionsOfChildrenInItsPrivateData", [] (Abuser& a)
        {
            expectPrivateDataReadAsEmpty (a, treeHead ("JUCEPrivateData", 0, 0x7fffffff));
        } },

        { "StateTrailerWithPrivateDataNestedAHundredThousandDeep", [] (Abuser& a)
        {
            std::vector<std::uint8_t> privateData;

            for (int i = 0; i < 100000; ++i)
            {
                const auto level = treeHead ("a", 0, 1);
                privateData.insert (privateData.end(), level.begin(), level.end());
            }

            expectPrivateDataReadAsEmpty (a, privateData);
        } },

        // Each property set scans the names before it: 300,000 cost 22 s to read.
        { "StateTrailerWith300000PropertiesInItsPrivateData", [] (Abuser& a)
        {
            expectPrivateDataReadAsEmpty (a, privateDataWithBypass (300000, { 0 }));
        } },

        // 22 bytes whose property count InputStream::readCompressedInt would negate past the range of int.
        { "StateTrailerWithTheNegatedLowestIntAsItsPropertyCount", [] (Abuser& a)
        {
            const std::string type = "JUCEPrivateData";
            std::vector<std::uint8_t> privateData (type.begin(), type.end());
            privateData.insert (privateData.end(), { 0, 0x84, 0, 0, 0, 0x80, 0 });   // the type's zero, the count, no children
            ASSERT_EQ (privateData.size(), 22u);
            expectPrivateDataReadAsEmpty (a, privateData);
        } },

        // The framework stops reading at a child with an empty type: what follows is never read.
        { "StateTrailerWithAChildOfNoTypeBeforeBillionsOfProperties", [] (Abuser& a)
        {
            std::vector<std::uint8_t> children { 0x01, 0x02, 0x00 };   // a count of 2, compressed, then a child of no type
            const auto unread = treeHead ("a", 0x7fffffff, 0);
            children.insert (children.end(), unread.begin(), unread.end());
            const auto unbypassed = a.instance.getState();
            expectPrivateDataReadWithBypass (a, privateDataWithBypass (0, children), 1.0);
            a.instance.setState (unbypassed);
        } },

        // Each attribute kept is set again by every save, which scans the names before it: with
        // 100,000 one save took 29 s, with 300,000 more than 300 s.
        { "StateWith100000AttributesOnOneElement", [] (Abuser& a) { expectDocumentIgnored (a, stateWithAttributes (100000)); } },
        { "StateWith300000AttributesOnOneElement", [] (Abuser& a) { expectDocumentIgnored (a, stateWithAttributes (300000)); } },

        // The parser searches the rest of the text for the end of a close tag once per element
        // the tag lies in: 256 deep and 4 MB on, that cost 0.6 s.
        { "StateWithACloseTagThatNeverEnds256Deep", [] (Abuser& a)
        {
            std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<state><PARAM id=\"space\" value=\"0.9\"/>";

            for (int i = 0; i < 255; ++i)
                document += "<a>";

            expectDocumentIgnored (a, document + "</" + std::string (4000000, 'x'));
        } },

        // The parser copies a value whole for each reference it appends: a million cost seconds.
        { "StateWithAMillionReferencesInOneValue", [] (Abuser& a)
        {
            std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<state a=\"";

            for (int i = 0; i < 1000000; ++i)
                document += "&amp;";

            expectDocumentIgnored (a, document + "\"><PARAM id=\"space\" value=\"0.9\"/></state>");
        } },

        { "MidiMappingOutsideTheChannelsAndControllers", [] (Abuser& a)
        {
            const std::pair<int16_t, int16_t> channelsAndControllers[] =
                { { 16, 0 }, { -1, 0 }, { 32767, 0 }, { 0, 130 }, { 0, -1 }, { 0, 32767 }, { -32768, -32768 } };

            for (const auto& [channel, controller] : channelsAndControllers)
            {
                Steinberg::Vst::ParamID id = 12345;
                EXPECT_NE (a.instance.getMidiMapping()->getMidiControllerAssignment (0, channel, controller, id), Steinberg::kResultTrue)
                    << "channel " << channel << ", controller " << controller;
                EXPECT_EQ (id, 12345u);
            }
        } },

        { "ParameterInfoOutsideTheList", [] (Abuser& a)
        {
            for (const int32 index : { -1, 2090, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max() })
            {
                Steinberg::Vst::ParameterInfo info {};
                info.id = 12345;
                EXPECT_NE (a.instance.getController()->getParameterInfo (index, info), Steinberg::kResultOk) << index;
                EXPECT_EQ (info.id, 12345u);
            }
        } },

        { "SampleRate0Or1ThenActivated",     [] (Abuser& a) { expectSetupsRefusedThenSilence (a, { { 0.0, 512 }, { 1.0, 512 } }); } },
        { "SampleRate0Or1WhilePlaying",      [] (Abuser& a) { expectSetupsRefusedWhilePlaying (a, { { 0.0, 512 }, { 1.0, 512 } }); } },
        { "SampleRateNegativeNotFiniteOrHugeThenActivated", [] (Abuser& a)
        {
            expectSetupsRefusedThenSilence (a, { { -48000.0, 512 }, { notANumber, 512 }, { infinity, 512 }, { -infinity, 512 }, { 1.0e9, 512 } });
        } },
        { "SampleRateNegativeNotFiniteOrHugeWhilePlaying", [] (Abuser& a)
        {
            expectSetupsRefusedWhilePlaying (a, { { -48000.0, 512 }, { notANumber, 512 }, { infinity, 512 }, { -infinity, 512 }, { 1.0e9, 512 } });
        } },
        { "SampleRateJustOutside8kHzTo768kHz", [] (Abuser& a) { expectSetupsRefusedWhilePlaying (a, { { 7999.0, 512 }, { 768001.0, 512 } }); } },

        { "SampleRateAt8kHzAnd768kHz", [] (Abuser& a)
        {
            for (const auto rate : { 8000.0, 768000.0 })
            {
                a.start (rate, 512);
                a.block (512, Abuser::noteOns (chord (0, { 21, 60, 108 })));
                a.play (0.05, 512);
                a.instance.setProcessing (false);
                a.instance.setActive (false);
            }
        } },

        { "MaximumBlockSize0OrNegativeThenActivated", [] (Abuser& a)
        {
            expectSetupsRefusedThenSilence (a, { { 48000.0, 0 }, { 48000.0, -1 }, { 48000.0, std::numeric_limits<int32>::min() } });
        } },
        { "MaximumBlockSize0OrNegativeWhilePlaying", [] (Abuser& a)
        {
            expectSetupsRefusedWhilePlaying (a, { { 48000.0, 0 }, { 48000.0, -1 } });
        } },
        { "MaximumBlockSizeBeyondAMillion", [] (Abuser& a)
        {
            expectSetupsRefusedWhilePlaying (a, { { 48000.0, (1 << 20) + 1 }, { 48000.0, std::numeric_limits<int32>::max() } });
        } },

        { "NotANumberForTheNineParametersAndBypass", [] (Abuser& a) { expectValueIgnored (a, notANumber, nineParametersAndBypass()); } },
        { "InfinityForTheNineParametersAndBypass",   [] (Abuser& a) { expectValueIgnored (a, infinity, nineParametersAndBypass()); } },
        { "MinusInfinityForTheNineParametersAndBypass", [] (Abuser& a) { expectValueIgnored (a, -infinity, nineParametersAndBypass()); } },
        { "NotANumberForMidiControllers", [] (Abuser& a) { expectValueIgnored (a, notANumber, someMidiControllers()); } },
        { "InfinityForMidiControllers",   [] (Abuser& a) { expectValueIgnored (a, infinity, someMidiControllers()); } },

        { "HugeValuesForEveryParameter", [] (Abuser& a)
        {
            a.start (48000.0, 512);
            a.block (512, Abuser::noteOns (chord (0, { 50, 62, 69 })));

            for (const auto value : { 1.0e300, -1.0e300, 1.0e10, -1.0e10 })
            {
                std::vector<ParameterChange> changes;

                for (const auto id : nineParametersAndBypass())
                    if (id != bypassId)
                        changes.push_back ({ id, 0, value });

                for (const auto id : someMidiControllers())
                    changes.push_back ({ id, 0, value });

                a.block (512, {}, changes);
                expectEveryParameterFiniteAndInRange (a.instance);
            }

            a.block (512, {}, everyParameterAt (0.5));
            a.play (0.2, 512);
        } },

        { "ParameterTextForValuesBeyond0To1", [] (Abuser& a)
        {
            const auto ids = everyKindOfParameter();

            for (const auto value : { 1.0e300, -1.0e300, 1.0e20, notANumber, infinity, -infinity })
            {
                for (const auto id : ids)
                {
                    Steinberg::Vst::String128 text;
                    std::fill (std::begin (text), std::end (text), (Steinberg::Vst::TChar) 'x');
                    a.instance.getController()->getParamStringByValue (id, value, text);
                    EXPECT_NE (std::find (std::begin (text), std::end (text), 0), std::end (text)) << id << ", " << value;
                }
            }
        } },

        { "ParameterValueFromTextThatIsNotUtf16", [] (Abuser& a)
        {
            const auto ids = everyKindOfParameter();
            const auto before = parameterValues (a.instance);

            const std::basic_string<Steinberg::Vst::TChar> texts[] = { { 0xd800 }, { '0', '.', '5', 0xdc00 }, { 0xdbff, 0xdbff, '1' }, { '1', 0xdfff } };

            for (auto text : texts)   // a copy: the call takes the text as a non-const pointer
            {
                for (const auto id : ids)
                {
                    Steinberg::Vst::ParamValue value = 0.0;
                    a.instance.getController()->getParamValueByString (id, text.data(), value);
                }
            }

            EXPECT_EQ (parameterValues (a.instance), before);
        } },

        // The framework's buffers hold twice the announced maximum, and at least 32768 samples.
        { "BlocksFarLongerThanAnnouncedOrOfNegativeLength", [] (Abuser& a)
        {
            a.start (48000.0, 512);
            a.block (512, Abuser::noteOns (chord (0, { 48, 60, 67 })));

            for (const auto numSamples : { 32769, 100000, 1 << 22, -1, -512 })
            {
                std::vector<float> left ((size_t) std::max (numSamples, 0)), right (left.size());

                EXPECT_EQ (processStereo (a.instance, numSamples, left.data(), right.data()), Steinberg::kResultFalse)
                    << numSamples << " samples";
                EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; })) << numSamples << " samples";
            }

            ASSERT_NO_FATAL_FAILURE (a.unannouncedBlock (1024));
        } },

        { "BlocksThatCountBusesButGiveNone", [] (Abuser& a)
        {
            a.start (48000.0, 512);
            a.block (512, Abuser::noteOns (chord (0, { 48, 60, 67 })));

            for (const auto& [numInputs, numOutputs] : { std::pair { 0, 1 }, std::pair { 1, 1 }, std::pair { 1, 0 }, std::pair { 0, -1 } })
            {
                Steinberg::Vst::ProcessData data;
                data.processMode = Steinberg::Vst::kRealtime;
                data.symbolicSampleSize = Steinberg::Vst::kSample32;
                data.numSamples = 512;
                data.numInputs = numInputs;
                data.numOutputs = numOutputs;

                EXPECT_EQ (a.instance.getProcessor()->process (data), Steinberg::kResultFalse)
                    << numInputs << " inputs, " << numOutputs << " outputs";
            }

            ASSERT_NO_FATAL_FAILURE (a.block (512));
        } },

        // The voices have no sample rate before the first activation.
        { "NotesProcessedBeforeActivation", [] (Abuser& a)
        {
            ASSERT_NO_FATAL_FAILURE (a.unannouncedBlock (2048));
            EXPECT_EQ (a.instance.setupProcessing (48000.0, 512), Steinberg::kResultOk);

            for (int i = 0; i < 20 && ! testing::Test::HasFatalFailure(); ++i)
            {
                a.block (512, Abuser::noteOns (chord ((int16_t) i, { 21, 69, 108 })));
                a.unannouncedBlock (1024);
            }

            EXPECT_EQ (a.loudest(), 0.0f);
        } },

        { "NotFiniteValuesThroughTheController", [] (Abuser& a)
        {
            const auto ids = everyKindOfParameter();
            const auto before = parameterValues (a.instance);

            for (const auto value : { notANumber, infinity, -infinity })
                for (const auto id : ids)
                    EXPECT_NE (a.instance.getController()->setParamNormalized (id, value), Steinberg::kResultOk) << id << ", " << value;

            EXPECT_EQ (parameterValues (a.instance), before);
        } },
    };

    class HostileCalls : public QuarnHostWithParam<AbuseCase>
    {
    };
}

TEST_P (HostAbuse, OutputStaysFiniteBoundedAndEndsInSilence)
{
    Abuser abuser (module());
    abuser.start (48000.0, 512);

    ASSERT_NO_FATAL_FAILURE (GetParam().run (abuser));
    EXPECT_GT (abuser.loudest(), 0.01f) << "the notes never sounded";
    ASSERT_NO_FATAL_FAILURE (abuser.releaseEverythingAndExpectSilence());
}

INSTANTIATE_TEST_SUITE_P (Sweep, HostAbuse, testing::ValuesIn (abuseCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_P (HostileCalls, AreRefusedOrHarmlessAndTheInstancePlaysOn)
{
    Abuser abuser (module());
    ASSERT_NO_FATAL_FAILURE (GetParam().run (abuser));
    expectEveryParameterFiniteAndInRange (abuser.instance);

    abuser.instance.setProcessing (false);
    abuser.instance.setActive (false);
    abuser.start (48000.0, 512);
    abuser.block (512, Abuser::noteOns (chord (0, { 48, 60, 67 })));
    abuser.play (0.2, 512);
    EXPECT_GT (abuser.loudest(), 0.01f) << "the notes never sounded";
    ASSERT_NO_FATAL_FAILURE (abuser.releaseEverythingAndExpectSilence());
}

INSTANTIATE_TEST_SUITE_P (Sweep, HostileCalls, testing::ValuesIn (hostileCallCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
