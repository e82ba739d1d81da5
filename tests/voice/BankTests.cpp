#include "../../source/dsp/SuperSawVoice.h"
#include "ExpectedSineTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr float twoPi = 6.2831855f;

    UnisonBank makeBank (int count, float frequency, float spread, juce::int64 seed = 1)
    {
        UnisonBank bank;
        bank.setUnisonCount (count);
        juce::Random generator (seed);
        bank.updateOscillators (frequency, spread, true, sampleRate, generator);
        return bank;
    }

    std::vector<Oscillator> snapshot (const UnisonBank& bank)
    {
        std::vector<Oscillator> records;

        for (int i = 0; i < UnisonBank::maxOscillators; ++i)
            records.push_back (bank.getOscillator (i));

        return records;
    }

    void render (UnisonBank& bank, int numSamples, float shape = 0.0f, float toneMix = 1.0f)
    {
        std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
        bank.renderSums (shape, toneMix, left.data(), right.data(), numSamples);
    }
}

TEST (UnisonBank, SpreadZeroGivesEveryOscillatorExactlyTheNoteFrequency)
{
    for (const auto count : { 4, 7, 64 })
    {
        for (const auto frequency : { 27.5f, 440.0f, 12543.854f })
        {
            SCOPED_TRACE (juce::String (count) + " oscillators at " + juce::String (frequency) + " Hz");
            const auto bank = makeBank (count, frequency, 0.0f);
            EXPECT_EQ (bank.getCurrentFrequency(), frequency);

            for (int i = 0; i < count; ++i)
            {
                EXPECT_EQ (bank.getOscillator (i).frequency, frequency);
                EXPECT_NEAR (bank.getOscillator (i).phaseIncrement, frequency / sampleRate * 2.0 * juce::MathConstants<double>::pi, 1e-6);
            }
        }
    }
}

TEST (UnisonBank, MaximumSpreadDetunesUniformlyWithinFivePercentEitherSide)
{
    auto lowest = 1.0e9f, highest = 0.0f;

    // The bounds as the bank's own single-precision arithmetic gives them for draws of 0 and 1:
    // a draw just below 1 can round up to the top, which lies a unit in the last place above 462.
    const auto bottom = ((0.0f * 0.1f + 1.0f) - 0.1f * 0.5f) * 440.0f;
    const auto top = ((1.0f * 0.1f + 1.0f) - 0.1f * 0.5f) * 440.0f;

    for (int retuning = 0; retuning < 200; ++retuning)
    {
        UnisonBank bank;
        bank.setUnisonCount (64);
        bank.updateOscillators (440.0f, 0.1f, true, sampleRate);

        for (int i = 0; i < 64; ++i)
        {
            const auto frequency = bank.getOscillator (i).frequency;
            EXPECT_GE (frequency, bottom);
            EXPECT_LE (frequency, top);
            lowest = juce::jmin (lowest, frequency);
            highest = juce::jmax (highest, frequency);
        }
    }

    // 12,800 uniform draws reach both ends of the range.
    EXPECT_LT (lowest, 418.5f);
    EXPECT_GT (highest, 461.5f);
}

TEST (UnisonBank, PansRunEvenlyFromLeftToRightAndResetPhasesEvenlyAroundTheCycle)
{
    const float pi = juce::MathConstants<float>::pi;
    const std::vector<float> fourPans { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f };
    const std::vector<float> fourPhases { 0.0f, pi / 2.0f, pi, 3.0f * pi / 2.0f };

    std::vector<float> sixtyFourPans, sixtyFourPhases;

    for (int i = 0; i < 64; ++i)
    {
        sixtyFourPans.push_back ((float) i * 2.0f / 63.0f - 1.0f);
        sixtyFourPhases.push_back ((float) i / 64.0f * 2.0f * pi);
    }

    struct Case { int count; const std::vector<float>& pans; const std::vector<float>& phases; };

    for (const auto& c : { Case { 4, fourPans, fourPhases }, Case { 64, sixtyFourPans, sixtyFourPhases } })
    {
        SCOPED_TRACE (c.count);
        auto bank = makeBank (c.count, 440.0f, 0.1f);
        render (bank, 1000);
        bank.updateOscillators (220.0f, 0.05f, true, sampleRate);

        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_NEAR (bank.getOscillator (i).pan, c.pans[(size_t) i], 1e-6f) << i;
            EXPECT_NEAR (bank.getOscillator (i).phase, c.phases[(size_t) i], 1e-6f) << i;
        }

        EXPECT_EQ (bank.getOscillator (0).pan, -1.0f);
        EXPECT_EQ (bank.getOscillator (c.count - 1).pan, 1.0f);
        EXPECT_EQ (bank.getOscillator (0).phase, 0.0f);
    }
}

TEST (UnisonBank, EachRetuningDrawsANewDetuningButTheSamePansAndPhases)
{
    UnisonBank first, second;
    first.updateOscillators (440.0f, 0.1f, true, sampleRate);
    second.updateOscillators (440.0f, 0.1f, true, sampleRate);

    int sameFrequencies = 0;

    for (int i = 0; i < first.getUnisonCount(); ++i)
    {
        sameFrequencies += first.getOscillator (i).frequency == second.getOscillator (i).frequency ? 1 : 0;
        EXPECT_EQ (first.getOscillator (i).pan, second.getOscillator (i).pan);
        EXPECT_EQ (first.getOscillator (i).phase, second.getOscillator (i).phase);
    }

    EXPECT_LT (sameFrequencies, 2);
}

TEST (UnisonBank, RetuningWithoutResetKeepsEveryPhaseAndRewritesTheRest)
{
    auto bank = makeBank (16, 440.0f, 0.02f);
    render (bank, 333);
    const auto before = snapshot (bank);

    juce::Random generator (99);
    bank.updateOscillators (440.0f, 0.1f, false, sampleRate, generator);

    for (int i = 0; i < 16; ++i)
    {
        const auto& now = bank.getOscillator (i);
        EXPECT_EQ (now.phase, before[(size_t) i].phase);
        EXPECT_NE (now.frequency, before[(size_t) i].frequency);
        EXPECT_NEAR (now.phaseIncrement, now.frequency / sampleRate * 2.0 * juce::MathConstants<double>::pi, 1e-6);
        EXPECT_EQ (now.pan, before[(size_t) i].pan);
    }
}

TEST (UnisonBank, RecordsAboveTheCountAreNeitherRetunedNorAdvanced)
{
    auto bank = makeBank (64, 440.0f, 0.1f);
    render (bank, 37);
    const auto before = snapshot (bank);

    bank.setUnisonCount (8);
    bank.updateOscillators (880.0f, 0.1f, true, sampleRate);
    render (bank, 50);

    for (int i = 8; i < 64; ++i)
    {
        const auto& now = bank.getOscillator (i);
        EXPECT_EQ (now.phase, before[(size_t) i].phase) << i;
        EXPECT_EQ (now.frequency, before[(size_t) i].frequency) << i;
        EXPECT_EQ (now.phaseIncrement, before[(size_t) i].phaseIncrement) << i;
        EXPECT_EQ (now.pan, before[(size_t) i].pan) << i;
    }
}

TEST (UnisonBank, CountStaysWithinTheRecords)
{
    UnisonBank bank;
    EXPECT_EQ (bank.getUnisonCount(), 32);

    for (const auto& [requested, expected] : { std::pair { 4, 4 }, { 64, 64 }, { 65, 64 }, { 1000, 64 }, { 1, 2 }, { -5, 2 } })
    {
        bank.setUnisonCount (requested);
        EXPECT_EQ (bank.getUnisonCount(), expected) << requested;
    }
}

// The first sample after a phase reset, worked out by hand: oscillator i starts at phase
// i / count x 2 pi with pan weights (1 - t, t) for t = i / (count - 1).
TEST (UnisonBank, ShapeAndToneCornersGiveSawSquareAndMinusCosine)
{
    struct Case { const char* name; int count; float shape, toneMix, left, right, tolerance; };

    const Case cases[] =
    {
        // saws -1, -1/2, 0, 1/2
        { "plain saw",            4, 0.0f, 1.0f, -4.0f / 3.0f, 1.0f / 3.0f,  1e-6f },
        // saws pushed to -1, -1, +1, +1 (a saw of exactly 0 counts as positive)
        { "square",               4, 1.0f, 1.0f, -4.0f / 3.0f, 4.0f / 3.0f,  1e-6f },
        // -cos: -1, 0, 1, 0, whatever the shape; the table's resolution bounds the error
        { "table sine",           4, 0.7f, 0.0f, -2.0f / 3.0f, 2.0f / 3.0f,  0.02f },
        // half sine -1, 0, 1, 0 plus half of the pushed saws -1, -1, 1/2, 1
        { "half and half",        4, 0.5f, 0.5f, -13.0f / 12.0f, 5.0f / 6.0f, 0.02f },
        // squares -1, -1, -1, +1, +1 with pans -1, -1/2, 0, 1/2, 1: the middle one goes half each way
        { "five squares",         5, 1.0f, 1.0f, -2.0f, 1.0f,                1e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bank = makeBank (c.count, 440.0f, 0.0f);
        float left = 0.0f, right = 0.0f;
        bank.renderSums (c.shape, c.toneMix, &left, &right, 1);
        EXPECT_NEAR (left, c.left, c.tolerance);
        EXPECT_NEAR (right, c.right, c.tolerance);
    }
}

TEST (UnisonBank, SineComponentFollowsMinusCosineThroughTheCycle)
{
    for (int j = 0; j < UnisonBank::sineTableSize; ++j)
        EXPECT_NEAR (UnisonBank().getSineTableEntry (j), std::sin (j * 2.0 * juce::MathConstants<double>::pi / 512.0), 1e-6) << j;

    constexpr int count = 4;
    constexpr float frequency = 1234.5f;
    auto bank = makeBank (count, frequency, 0.0f);

    const auto increment = (double) bank.getOscillator (0).phaseIncrement;

    for (int n = 0; n < 2000; ++n)
    {
        float left = 0.0f, right = 0.0f;
        bank.renderSums (0.3f, 0.0f, &left, &right, 1);

        double expectedLeft = 0.0, expectedRight = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const auto phase = i * 2.0 * juce::MathConstants<double>::pi / count + n * increment;
            const auto t = i / (count - 1.0);
            expectedLeft -= std::cos (phase) * (1.0 - t);
            expectedRight -= std::cos (phase) * t;
        }

        // A table step is 2 pi / 512, so each entry may lag its phase by up to 0.0123.
        ASSERT_NEAR (left, expectedLeft, 0.03) << n;
        ASSERT_NEAR (right, expectedRight, 0.03) << n;
    }
}

// Linux and Windows render the same bits only if their tables agree bit for bit.
TEST (UnisonBank, SineTableHoldsTheSameBitsOnEveryPlatform)
{
    const UnisonBank bank;

    for (int j = 0; j < UnisonBank::sineTableSize; ++j)
    {
        const auto entry = bank.getSineTableEntry (j);
        std::uint32_t bits = 0;
        std::memcpy (&bits, &entry, sizeof (bits));
        EXPECT_EQ (bits, expectedSineTableBits[j]) << "entry " << j;

        // The table rounds a double sine to float once. That is safe wherever the double lies
        // far from a tie between two floats: then a double sine a little off rounds the same.
        const auto phase = (float) j * twoPi * 0.001953125f;
        const auto sine = std::sin ((double) phase);
        const auto nearest = (float) sine;
        const auto distanceToTie = std::min (std::abs (sine - ((double) nearest + std::nextafter (nearest, -2.0f)) / 2.0),
                                             std::abs (sine - ((double) nearest + std::nextafter (nearest, 2.0f)) / 2.0));
        const auto unitInTheLastPlace = std::nextafter (std::abs (sine), 2.0) - std::abs (sine);
        EXPECT_GT (distanceToTie, 1000.0 * unitInTheLastPlace) << "entry " << j;
    }
}

TEST (UnisonBank, PhasesAdvanceByTheirIncrementAndWrapOnceIntoTheCycle)
{
    auto bank = makeBank (64, 10000.0f, 0.1f);
    int wraps = 0;

    for (int n = 0; n < 500; ++n)
    {
        const auto before = snapshot (bank);
        render (bank, 1);

        for (int i = 0; i < 64; ++i)
        {
            const auto& was = before[(size_t) i];
            const auto now = bank.getOscillator (i).phase;
            ASSERT_GE (now, 0.0f);
            ASSERT_LE (now, twoPi);

            const auto advanced = was.phase + was.phaseIncrement;

            if (advanced > twoPi)
            {
                ASSERT_EQ (now, advanced - twoPi);
                ++wraps;
            }
            else
            {
                ASSERT_EQ (now, advanced);
            }
        }
    }

    EXPECT_GT (wraps, 64 * 100);
}
