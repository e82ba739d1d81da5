#include "HostTestFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace quarn::vst3host;
using Steinberg::int32;
using Steinberg::int64;

// The reverb's tail as a host receives it: it rings on after the voices fall silent, is never cut
// while it is above -80 dBFS, does not click when space moves, and ends in exact silence within a
// bound that grows with space, at most 25 s after the voices fall silent.
namespace
{
    constexpr float audible = 1.0e-4f;   // -80 dBFS
    constexpr double windowSeconds = 0.02;

    /** The normalised value of a release time (the parameter's skew is 0.3). */
    double normalisedRelease (double seconds)
    {
        return std::pow (seconds / 8.0, 0.3);
    }

    /** One instance playing a chord and its tail, keeping everything it renders. */
    class TailRecording
    {
    public:
        TailRecording (const Module& module, double sampleRate, int32 blockSize)
            : instance (module), rate (sampleRate), size (blockSize)
        {
            EXPECT_EQ (instance.setupProcessing (rate, size), Steinberg::kResultOk);
            EXPECT_EQ (instance.setActive (true), Steinberg::kResultOk);
            EXPECT_EQ (instance.setProcessing (true), Steinberg::kResultOk);
        }

        ~TailRecording()
        {
            instance.setProcessing (false);
            instance.setActive (false);
        }

        void play (const std::vector<NoteEvent>& notes = {}, const std::vector<ParameterChange>& changes = {})
        {
            const auto start = left.size();
            left.resize (start + (size_t) size);
            right.resize (start + (size_t) size);
            ASSERT_EQ (instance.process (size, notes, changes, left.data() + start, right.data() + start), Steinberg::kResultOk);
        }

        /** Plays empty blocks until the given sample has been rendered. */
        void playUntil (int64 sample)
        {
            while (now() <= sample && ! testing::Test::HasFatalFailure())
                play();
        }

        int64 now() const                   { return (int64) left.size(); }
        int64 samples (double seconds) const { return (int64) std::llround (seconds * rate); }

        /** The last sample that is not exact silence, or -1. */
        int64 lastSound() const
        {
            for (auto i = now() - 1; i >= 0; --i)
                if (left[(size_t) i] != 0.0f || right[(size_t) i] != 0.0f)
                    return i;

            return -1;
        }

        float rms (int64 from, int64 length) const
        {
            double sum = 0.0;

            for (auto i = from; i < from + length; ++i)
                sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];

            return (float) std::sqrt (sum / (double) (2 * length));
        }

        float peak (int64 from, int64 length) const
        {
            float result = 0.0f;

            for (auto i = std::max<int64> (0, from); i < from + length; ++i)
                result = std::max ({ result, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });

            return result;
        }

        /** Fails where a 20 ms stretch above -80 dBFS is followed by 40 ms more than 6 dB quieter
            that end in exact silence: a cut. A tail's own dips (the sparse echoes of a small room,
            the beating of the voices' last notes) can fall that far and come back.
        */
        void expectNoCutWhileAudible (int64 from, int64 to) const
        {
            const auto window = samples (windowSeconds);
            const auto end = lastSound();

            for (auto start = from; start + 3 * window <= to; start += window)
            {
                const auto before = rms (start, window), after = rms (start + window, 2 * window);

                if (before > audible && after < 0.5f * before && end < start + 3 * window)
                {
                    ADD_FAILURE() << "the tail falls from " << 20.0 * std::log10 (before) << " to "
                                  << 20.0 * std::log10 (after) << " dBFS " << (double) (start + window) / rate << " s in";
                    return;
                }
            }
        }

        PluginInstance instance;
        const double rate;
        const int32 size;
        std::vector<float> left, right;
    };

    const std::vector<int16_t> twoNotes { 48, 67 }, eightNotes { 36, 43, 48, 55, 60, 64, 67, 72 };

    /** The normalised value of a master level (-12 to +3). */
    double normalisedMaster (double master)
    {
        return (master + 12.0) / 15.0;
    }

    /** Settings for the loudest chord: attack 0, unison 64 and full drive. */
    std::vector<ParameterChange> loudestChordSettings (double space, double release, double master)
    {
        return { { hashedParameterId ("space"), 0, space },
                 { hashedParameterId ("release"), 0, normalisedRelease (release) },
                 { hashedParameterId ("attack"), 0, 0.0 },
                 { hashedParameterId ("unison"), 0, 1.0 },
                 { hashedParameterId ("dirt"), 0, 1.0 },
                 { hashedParameterId ("master"), 0, normalisedMaster (master) } };
    }

    std::vector<NoteEvent> chord (const std::vector<int16_t>& pitches, NoteEvent::Type type)
    {
        std::vector<NoteEvent> events;

        for (const auto pitch : pitches)
            events.push_back ({ type, 0, 0, pitch, type == NoteEvent::Type::noteOn ? 1.0f : 0.0f });

        return events;
    }

    //==============================================================================
    struct TailCase
    {
        double sampleRate;
        double space, release;
        int32 blockSize;
        bool loudest;   // eight notes at full velocity, unison 64 and full drive, else two notes
        double master = 0.0;
    };

    class ReverbTail : public QuarnHostWithParam<TailCase>
    {
    };

    /** Two notes with release 0.01 s and attack 0 at 48 kHz, and space moved some time into the tail. */
    struct MoveCase
    {
        double from, to, secondsIntoTheTail;
    };

    class SpaceMovedDuringTheTail : public QuarnHostWithParam<MoveCase>
    {
    };

    /** The loudest chord's tail at one rate, release and master, over every space in tenths. */
    struct GridCase
    {
        double sampleRate, release, master;
    };

    class ReportedTail : public QuarnHostWithParam<GridCase>
    {
    };
}

TEST_P (ReverbTail, RingsOnWhileAudibleAndThenEndsInExactSilence)
{
    const auto& c = GetParam();
    TailRecording recording (module(), c.sampleRate, c.blockSize);

    std::vector<ParameterChange> settings { { hashedParameterId ("space"), 0, c.space },
                                            { hashedParameterId ("release"), 0, normalisedRelease (c.release) },
                                            { hashedParameterId ("attack"), 0, 0.0 },
                                            { hashedParameterId ("master"), 0, normalisedMaster (c.master) } };

    if (c.loudest)
        settings = loudestChordSettings (c.space, c.release, c.master);

    const auto& pitches = c.loudest ? eightNotes : twoNotes;
    ASSERT_NO_FATAL_FAILURE (recording.play (chord (pitches, NoteEvent::Type::noteOn), settings));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (recording.samples (0.5)));

    const auto released = recording.now();
    ASSERT_NO_FATAL_FAILURE (recording.play (chord (pitches, NoteEvent::Type::noteOff)));

    const auto reportedTail = (int64) recording.instance.getTailSamples();

    // The voices' envelopes step in single precision and may end a little after the release
    // time (up to 0.1 % of it in a trial).
    const auto voicesSilent = released + recording.samples (1.002 * c.release) + 2;
    const auto deadline = voicesSilent + recording.samples (tailSilenceBound (c.space));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (deadline + recording.samples (1.0)));

    const auto lastSound = recording.lastSound();
    EXPECT_LE (lastSound, deadline) << "sound " << (double) (lastSound - voicesSilent) / c.sampleRate
                                    << " s after the voices fell silent";
    EXPECT_LT (lastSound - released, reportedTail) << "sound past the tail the host is told";

    recording.expectNoCutWhileAudible (voicesSilent + recording.samples (windowSeconds), recording.now());

    // Where the reverb carries the sound on, its last 90 ms are below -80 dBFS at the output.
    if (c.space > 0.0)
    {
        EXPECT_GT (lastSound, voicesSilent);
        EXPECT_LT (recording.peak (lastSound - recording.samples (0.09), recording.samples (0.09)), audible);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesSpacesAndReleases, ReverbTail, testing::Values (
    TailCase { 48000.0, 1.0, 0.01, 512, false },
    TailCase { 48000.0, 1.0, 0.0, 512, true },
    TailCase { 48000.0, 0.4, 0.6, 512, false },
    TailCase { 44100.0, 1.0, 0.0, 256, false },
    TailCase { 44100.0, 0.0, 0.3, 64, false },
    TailCase { 22050.0, 0.06, 0.0, 1024, false },
    TailCase { 32000.0, 0.01, 0.0, 100, true },
    TailCase { 96000.0, 0.7, 1.5, 480, false },
    TailCase { 192000.0, 0.2, 0.2, 2048, false },
    TailCase { 96000.0, 0.9, 0.0, 4096, true },
    TailCase { 48000.0, 1.0, 0.0, 512, true, 3.0 },
    TailCase { 192000.0, 1.0, 0.0, 1024, true, 3.0 },
    TailCase { 44100.0, 0.6, 0.3, 256, true, 1.5 },
    TailCase { 48000.0, 1.0, 0.0, 512, true, -12.0 }),
    [] (const auto& testCase)
    {
        const auto& c = testCase.param;
        return "At" + std::to_string ((int) c.sampleRate) + "HzSpace" + std::to_string (std::lround (c.space * 100.0))
             + "PercentRelease" + std::to_string (std::lround (c.release * 1000.0)) + "msBlock" + std::to_string (c.blockSize)
             + (c.loudest ? "Loudest" : "")
             + (c.master != 0.0 ? "Master" + std::string (c.master > 0.0 ? "Plus" : "Minus") + std::to_string (std::lround (std::abs (c.master) * 10.0)) + "Tenths" : "");
    });

// The reverb glides its gains to new settings over 10 ms: that is all the output may fall by when
// space moves during a tail. From there on the tail is not cut while it is above -80 dBFS, and
// it still ends in exact silence.
TEST_P (SpaceMovedDuringTheTail, FallsByNoMoreThanTheReverbsOwnGlideAndStillEnds)
{
    const auto& c = GetParam();
    TailRecording recording (module(), 48000.0, 512);

    ASSERT_NO_FATAL_FAILURE (recording.play (chord (twoNotes, NoteEvent::Type::noteOn),
                                             { { hashedParameterId ("space"), 0, c.from },
                                               { hashedParameterId ("release"), 0, normalisedRelease (0.01) },
                                               { hashedParameterId ("attack"), 0, 0.0 } }));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (recording.samples (0.5)));

    const auto released = recording.now();
    ASSERT_NO_FATAL_FAILURE (recording.play (chord (twoNotes, NoteEvent::Type::noteOff)));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (released + recording.samples (c.secondsIntoTheTail) - 1));

    // Parameter changes reach the processor at the start of their block.
    const auto moved = recording.now();
    ASSERT_NO_FATAL_FAILURE (recording.play ({}, { { hashedParameterId ("space"), 0, c.to } }));

    const auto voicesSilent = released + recording.samples (0.011);
    const auto deadline = voicesSilent + recording.samples (tailSilenceBound (std::max (c.from, c.to)));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (deadline + recording.samples (1.0)));

    // The wet gain glides linearly from 1 to `gain` times what it was: over the first 5 ms it is
    // at least halfway there, and then at `gain`; 6 dB allow for the tail's own changes.
    const auto window = recording.samples (windowSeconds), glide = recording.samples (0.01);
    const auto gain = c.to / c.from;
    const auto before = recording.rms (moved - window, window);
    ASSERT_GT (before, 10.0f * audible);

    EXPECT_GE (recording.rms (moved, glide / 2), 0.5 * before * std::min (1.0, (1.0 + gain) / 2.0));

    if (gain > 0.0)
        EXPECT_GE (recording.rms (moved + glide, window), 0.5 * before * gain);
    else
        EXPECT_LE (recording.lastSound(), moved + glide);   // no wet sound at all, no dry sound to pass

    recording.expectNoCutWhileAudible (moved + glide, recording.now());
    EXPECT_LE (recording.lastSound(), deadline);
}

INSTANTIATE_TEST_SUITE_P (Moves, SpaceMovedDuringTheTail, testing::Values (
    MoveCase { 1.0, 0.2, 3.0 },
    MoveCase { 1.0, 0.0, 3.0 },
    MoveCase { 1.0, 0.01, 8.0 },
    MoveCase { 0.9, 1.0, 2.0 },
    MoveCase { 0.3, 1.0, 0.3 }),
    [] (const auto& testCase)
    {
        const auto& c = testCase.param;
        return "From" + std::to_string (std::lround (c.from * 100.0)) + "To" + std::to_string (std::lround (c.to * 100.0))
             + "PercentAfter" + std::to_string (std::lround (c.secondsIntoTheTail * 1000.0)) + "ms";
    });

// The tail the host is told covers the loudest chord's whole tail, yet at large rooms it stays
// within twice the real one and a second, so that a host that suspends an idle instance does so
// reasonably soon.
TEST_P (ReportedTail, CoversTheLoudestChordAndStaysNearIt)
{
    const auto& c = GetParam();

    for (int step = 0; step <= 10; ++step)
    {
        const auto space = (double) step / 10.0;
        SCOPED_TRACE (testing::Message() << "space " << space);
        TailRecording recording (module(), c.sampleRate, 512);

        ASSERT_NO_FATAL_FAILURE (recording.play (chord (eightNotes, NoteEvent::Type::noteOn), loudestChordSettings (space, c.release, c.master)));
        ASSERT_NO_FATAL_FAILURE (recording.playUntil (recording.samples (0.2)));

        const auto released = recording.now();
        ASSERT_NO_FATAL_FAILURE (recording.play (chord (eightNotes, NoteEvent::Type::noteOff)));
        const auto reported = (int64) recording.instance.getTailSamples();

        // Until a second of exact silence, or a second past the reported tail.
        const auto second = recording.samples (1.0);

        while (recording.now() < std::min (std::max (recording.lastSound(), released) + second, released + reported + second)
               && ! HasFatalFailure())
            recording.play();

        // Samples from the note-off on up to the last one that sounds; none at release 0 and space 0.
        const auto measured = std::max<int64> (0, recording.lastSound() + 1 - released);
        EXPECT_LE (measured, reported) << "sound " << (double) measured / c.sampleRate << " s after the note-off, the host is told "
                                       << (double) reported / c.sampleRate << " s";

        if (space >= 0.5)
        {
            EXPECT_LE (reported, 2 * measured + second) << "the host is told " << (double) reported / c.sampleRate
                                                        << " s, the sound lasts " << (double) measured / c.sampleRate << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesReleasesAndMasters, ReportedTail, testing::Values (
    GridCase { 22050.0, 0.0, 0.0 }, GridCase { 22050.0, 1.0, 0.0 }, GridCase { 22050.0, 5.0, 0.0 },
    GridCase { 44100.0, 0.0, 0.0 }, GridCase { 44100.0, 1.0, 0.0 }, GridCase { 44100.0, 5.0, 0.0 },
    GridCase { 48000.0, 0.0, 0.0 }, GridCase { 48000.0, 1.0, 0.0 }, GridCase { 48000.0, 5.0, 0.0 },
    GridCase { 96000.0, 0.0, 0.0 }, GridCase { 96000.0, 1.0, 0.0 }, GridCase { 96000.0, 5.0, 0.0 },
    GridCase { 192000.0, 0.0, 0.0 }, GridCase { 192000.0, 1.0, 0.0 }, GridCase { 192000.0, 5.0, 0.0 },
    GridCase { 48000.0, 0.0, 3.0 }, GridCase { 192000.0, 1.0, 3.0 }),
    [] (const auto& testCase)
    {
        const auto& c = testCase.param;
        return "At" + std::to_string ((int) c.sampleRate) + "HzRelease" + std::to_string (std::lround (c.release * 1000.0)) + "ms"
             + (c.master > 0.0 ? "MasterPlus" + std::to_string (std::lround (c.master * 10.0)) + "Tenths" : "");
    });

// space moving at every block, as a host's automation may keep it moving: the wet gain's glides
// never settle, yet the tail ends as it does with space held still.
TEST_F (QuarnHost, TailEndsWhileSpaceMovesEveryBlock)
{
    TailRecording recording (module(), 48000.0, 512);
    ASSERT_NO_FATAL_FAILURE (recording.play (chord (twoNotes, NoteEvent::Type::noteOn),
                                             { { hashedParameterId ("space"), 0, 0.0 },
                                               { hashedParameterId ("release"), 0, normalisedRelease (0.01) },
                                               { hashedParameterId ("attack"), 0, 0.0 } }));

    // A ramp from 0 to 0.99 while the notes are held, then 0.99 and 1 in turn at every block.
    int64 released = -1;
    int block = 0;

    for (int step = 1; step <= 99; ++step, ++block)
        ASSERT_NO_FATAL_FAILURE (recording.play ({}, { { hashedParameterId ("space"), 0, (double) step / 100.0 } }));

    const auto deadline = recording.now() + recording.samples (0.011 + tailSilenceBound (1.0));

    while (recording.now() <= deadline + recording.samples (1.0))
    {
        auto notes = released < 0 ? chord (twoNotes, NoteEvent::Type::noteOff) : std::vector<NoteEvent>();
        released = released < 0 ? recording.now() : released;
        ASSERT_NO_FATAL_FAILURE (recording.play (notes, { { hashedParameterId ("space"), 0, block++ % 2 == 0 ? 1.0 : 0.99 } }));
    }

    const auto lastSound = recording.lastSound();
    EXPECT_GT (lastSound, released + recording.samples (1.0));
    EXPECT_LE (lastSound, deadline) << "sound " << (double) (lastSound - released) / 48000.0 << " s after the note-off";
    recording.expectNoCutWhileAudible (released + recording.samples (0.011 + windowSeconds), recording.now());
}

// Once the tail has ended the reverb holds nothing: raising master to its top brings nothing back.
TEST_F (QuarnHost, RaisingMasterAfterTheTailHasEndedBringsNothingBack)
{
    TailRecording recording (module(), 48000.0, 512);
    ASSERT_NO_FATAL_FAILURE (recording.play (chord (eightNotes, NoteEvent::Type::noteOn), loudestChordSettings (1.0, 0.0, 0.0)));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (recording.samples (0.5)));

    const auto released = recording.now();
    ASSERT_NO_FATAL_FAILURE (recording.play (chord (eightNotes, NoteEvent::Type::noteOff)));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (released + recording.samples (tailSilenceBound (1.0))));

    const auto lastSound = recording.lastSound();
    ASSERT_GT (lastSound, released + recording.samples (10.0));
    ASSERT_LT (lastSound, recording.now() - recording.samples (1.0)) << "the tail has not ended";

    ASSERT_NO_FATAL_FAILURE (recording.play ({}, { { hashedParameterId ("master"), 0, normalisedMaster (3.0) } }));
    ASSERT_NO_FATAL_FAILURE (recording.playUntil (recording.now() + recording.samples (2.0)));
    EXPECT_EQ (recording.lastSound(), lastSound);
}
