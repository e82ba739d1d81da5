#include "HostTestFixture.h"

#include <algorithm>
#include <cmath>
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

    /** One instance driven block by block, checking every block it renders and keeping track
        of the notes it has started.
    */
    class Abuser
    {
    public:
        explicit Abuser (const Module& module)  : instance (module) {}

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
            the reverb carries sound on past the voices, it ends only after 90 ms below -80 dBFS.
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
            const auto audible = 1.01e-4f * settings.masterGain;   // -80 dBFS before the master gain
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
                EXPECT_GE (lastSound - lastAudible, (Steinberg::int64) (0.09 * sampleRate))
                    << "the tail ends " << (double) (lastSound - lastAudible) / sampleRate << " s after it was last above -80 dBFS";
        }

        /** Renders a block of more samples than setupProcessing announced, as some hosts do,
            with no events; PluginInstance::process refuses such blocks, so this goes to the
            processor directly.
        */
        void unannouncedBlock (int32 numSamples)
        {
            float* channels[] { left.data(), right.data() };
            Steinberg::Vst::AudioBusBuffers output;
            output.numChannels = 2;
            output.channelBuffers32 = channels;

            Steinberg::Vst::ProcessData data;
            data.processMode = Steinberg::Vst::kRealtime;
            data.symbolicSampleSize = Steinberg::Vst::kSample32;
            data.numSamples = numSamples;
            data.numOutputs = 1;
            data.outputs = &output;

            ASSERT_EQ (instance.getProcessor()->process (data), Steinberg::kResultOk) << numSamples << " samples";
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
                    EXPECT_EQ (a.instance.setProcessing (true), Steinberg::kResultOk);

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
                          [] (const auto& info) { return std::string (info.param.name); });
