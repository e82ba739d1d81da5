#include "../../source/dsp/ReverbTailEnd.h"
#include "../../source/dsp/SuperSawVoice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // How long a tail must be left alone at a wet level of 0 (the processor's is about 2.7 s).
    constexpr double unheardTailSeconds = 1.0;

    /** Feeds a steady tail of the given level through the end, block by block, and notes where
        the fade starts and where the output is cleared.
    */
    struct SteadyTail
    {
        /** Starts with the reverb's wet gain settled at the given share of the largest. */
        explicit SteadyTail (float wetShare, float master = 1.0f)  : masterGain (master)
        {
            tailEnd.wetShareChanged (wetShare);
            tailEnd.prepare (sampleRate, unheardTailSeconds);
        }

        /** Renders the given number of blocks; silentFrom as the voices leave it in each. */
        void play (float level, int numBlocks, int silentFrom = 0)
        {
            for (int block = 0; block < numBlocks; ++block)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                buffer.clear();

                for (int i = silentFrom; i < blockSize; ++i)
                {
                    buffer.setSample (0, i, level);
                    buffer.setSample (1, i, -level);
                }

                clears += tailEnd.process (buffer, silentFrom, masterGain) ? 1 : 0;

                for (int i = 0; i < blockSize; ++i, ++position)
                {
                    const auto sample = buffer.getSample (0, i);
                    EXPECT_EQ (buffer.getSample (1, i), -sample);

                    if (i >= silentFrom && fadeStart < 0 && sample != level)
                        fadeStart = position;

                    if (i >= silentFrom && cleared < 0 && sample == 0.0f)
                        cleared = position;

                    if (fadeStart >= 0 && cleared < 0 && i >= silentFrom)
                        fade.push_back (sample / level);
                }
            }
        }

        /** Forgets the fade seen so far, to watch for the next. */
        void watchAgain()
        {
            fadeStart = cleared = -1;
            fade.clear();
        }

        ReverbTailEnd tailEnd;
        const float masterGain;
        juce::int64 position = 0, fadeStart = -1, cleared = -1;
        std::vector<float> fade;
        int clears = 0;
    };
}

TEST (ReverbTailEnd, QuietStretchCoversTheReverbsLongestPathAndTheFadeLasts20ms)
{
    // The framework's reverb at 44.1 kHz: combs up to 1617 + 23 samples, all-passes of 556, 441,
    // 341 and 225 (+ 23), each scaled to the rate and rounded down.
    const int longestComb = 1617 + 23;
    const int allPasses[] = { 556 + 23, 441 + 23, 341 + 23, 225 + 23 };

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        ReverbTailEnd tailEnd;
        tailEnd.prepare (rate, unheardTailSeconds);

        auto longestPath = ((int) rate * longestComb) / 44100;

        for (const auto length : allPasses)
            longestPath += ((int) rate * length) / 44100;

        EXPECT_GE (tailEnd.getQuietSamplesNeeded(), longestPath);
        EXPECT_LE (tailEnd.getQuietSamplesNeeded(), longestPath + 8);
        EXPECT_GE (tailEnd.getFadeSamples (1.0f), 0.02 * rate);
        EXPECT_LE (tailEnd.getFadeSamples (1.0f), 0.02 * rate + 1);
    }
}

TEST (ReverbTailEnd, TailBelowTheEndLevelFadesOutAfterTheQuietStretchAndIsClearedOnce)
{
    SteadyTail tail (1.0f);
    tail.play (0.99f * ReverbTailEnd::endLevel, 40);

    EXPECT_EQ (tail.fadeStart, tail.tailEnd.getQuietSamplesNeeded());
    EXPECT_EQ (tail.cleared, tail.fadeStart + tail.tailEnd.getFadeSamples (1.0f) - 1);
    EXPECT_EQ (tail.clears, 1);

    // A straight line down to 0, and exact silence from there on.
    ASSERT_EQ ((int) tail.fade.size(), tail.tailEnd.getFadeSamples (1.0f) - 1);

    for (size_t i = 0; i < tail.fade.size(); ++i)
        EXPECT_NEAR (tail.fade[i], 1.0f - (float) (i + 1) / (float) tail.tailEnd.getFadeSamples (1.0f), 1.0e-5f) << i;

    const auto end = tail.position;
    tail.play (0.0f, 4);
    EXPECT_EQ (tail.clears, 1);
    EXPECT_EQ (tail.position, end + 4 * blockSize);
}

TEST (ReverbTailEnd, LevelIsJudgedAsAtTheLargestWetLevel)
{
    struct Case { float wetShare, level; bool ends; };
    const Case cases[] =
    {
        { 1.0f,  ReverbTailEnd::endLevel,          false },
        { 1.0f,  0.99f * ReverbTailEnd::endLevel,  true },
        { 0.5f,  0.51f * ReverbTailEnd::endLevel,  false },
        { 0.5f,  0.49f * ReverbTailEnd::endLevel,  true },
        { 0.01f, 0.02f * ReverbTailEnd::endLevel,  false },
        { 0.01f, 0.009f * ReverbTailEnd::endLevel, true },
        { 0.0f,  1.0e-30f,                         false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "wet share " << c.wetShare << ", level " << c.level);
        SteadyTail tail (c.wetShare);
        tail.play (c.level, 40);
        EXPECT_EQ (tail.clears, c.ends ? 1 : 0);
    }
}

TEST (ReverbTailEnd, SilenceAtWetLevelZeroKeepsTheTailUntilAnyTailHasDiedAway)
{
    // Voices sound up to sample 100 of the first block; the unheard stretch counts from there.
    const auto needed = (int) std::ceil (unheardTailSeconds * sampleRate);
    const auto endBlock = 1 + (needed - (blockSize - 100) + blockSize - 1) / blockSize;

    SteadyTail tail (0.0f);
    tail.play (0.0f, 1, 100);
    tail.play (0.0f, endBlock - 2);
    EXPECT_EQ (tail.clears, 0);
    EXPECT_FALSE (tail.tailEnd.hasEnded());

    tail.play (0.0f, 1);
    EXPECT_EQ (tail.clears, 1);
    EXPECT_TRUE (tail.tailEnd.hasEnded());

    tail.play (0.0f, 10);
    EXPECT_EQ (tail.clears, 1);

    // Voices sounding start the stretch again, and so does a wet level that is heard, however
    // briefly: its glide up and back down.
    SteadyTail again (0.0f);
    again.play (0.0f, endBlock - 4);
    again.play (0.0f, 1, 1);
    again.play (0.0f, endBlock - 4);
    again.tailEnd.wetShareChanged (0.5f);
    again.play (0.0f, 1);
    again.tailEnd.wetShareChanged (0.0f);
    again.play (0.0f, endBlock - 4);
    EXPECT_EQ (again.clears, 0);

    again.play (0.0f, 10);
    EXPECT_EQ (again.clears, 1);
}

// The loudest the voices give, for long enough to fill the largest room's combs, then the
// reverb's settings at space 0 (wet level 0, room size 0.2, damping 0.8, as the processor sets
// them) for the processor's unheard stretch: heard then at the largest wet level (0.8), what is
// left lies under the lowest end level, as at the end of a heard tail.
TEST (ReverbTailEnd, AnyTailHasDiedAwayByTheEndOfTheUnheardStretch)
{
    const auto loudestInput = 8.0f * SuperSawVoice::loudestOutput;
    const auto unheardSeconds = ReverbTailEnd::getUnheardTailSeconds (sampleRate, loudestInput, 0.2f, 0.8f);
    EXPECT_LT (unheardSeconds, 3.0);

    // What is left after the given seconds unheard, heard for a second at the largest wet level.
    const auto loudestLeft = [&] (double secondsUnheard)
    {
        juce::Reverb reverb;
        reverb.setSampleRate (sampleRate);

        const auto run = [&] (const juce::Reverb::Parameters& parameters, double seconds, float input)
        {
            reverb.setParameters (parameters);
            juce::AudioBuffer<float> buffer (2, blockSize);
            auto loudest = 0.0f;

            for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
            {
                juce::FloatVectorOperations::fill (buffer.getWritePointer (0), input, blockSize);
                juce::FloatVectorOperations::fill (buffer.getWritePointer (1), input, blockSize);
                reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
                loudest = juce::jmax (loudest, buffer.getMagnitude (0, blockSize));
            }

            return loudest;
        };

        run ({ 1.0f, 0.1f, 0.8f, 0.2f, 1.0f, 0.0f }, 10.0, loudestInput);
        run ({ 0.2f, 0.8f, 0.0f, 1.0f, 1.0f, 0.0f }, secondsUnheard, 0.0f);
        return run ({ 0.2f, 0.8f, 0.8f, 0.0f, 1.0f, 0.0f }, 1.0, 0.0f);
    };

    EXPECT_LT (loudestLeft (unheardSeconds), ReverbTailEnd::lowestEndLevel);

    // The check sees a tail: one left alone for only the reverb's longest path is still loud.
    EXPECT_GT (loudestLeft (ReverbTailEnd::getQuietSamplesNeeded (sampleRate) / sampleRate), 100.0f * ReverbTailEnd::endLevel);
}

TEST (ReverbTailEnd, RiseOfTheWetLevelCountsTheLowerLevelUntilItsGlideIsOver)
{
    // Quiet at the new level, too loud at the old one while the gain glides up over 10 ms.
    SteadyTail tail (0.2f);
    tail.tailEnd.wetShareChanged (1.0f);
    tail.play (0.5f * ReverbTailEnd::endLevel, 40);

    const auto glide = (juce::int64) (0.01 * sampleRate), needed = (juce::int64) tail.tailEnd.getQuietSamplesNeeded();
    EXPECT_GE (tail.fadeStart, glide + needed);
    EXPECT_LE (tail.fadeStart, glide + blockSize + needed);

    // A fall of the wet level counts the lower level at once.
    SteadyTail falling (1.0f);
    falling.tailEnd.wetShareChanged (0.2f);
    falling.play (0.5f * ReverbTailEnd::endLevel, 40);
    EXPECT_EQ (falling.clears, 0);
}

TEST (ReverbTailEnd, VoicesSoundingStartTheQuietStretchAgain)
{
    const auto quiet = 0.5f * ReverbTailEnd::endLevel;
    const auto blocksNeeded = (SteadyTail (1.0f).tailEnd.getQuietSamplesNeeded() + blockSize - 1) / blockSize;

    // Just short of the quiet stretch, then voices sound in the first half of a block.
    SteadyTail tail (1.0f);
    tail.play (quiet, blocksNeeded - 1);
    tail.play (quiet, 1, blockSize / 2);
    EXPECT_EQ (tail.fadeStart, -1);

    tail.play (quiet, blocksNeeded + 8);
    EXPECT_EQ (tail.fadeStart, (blocksNeeded - 1) * blockSize + blockSize / 2 + tail.tailEnd.getQuietSamplesNeeded());

    // Voices in the middle of the fade: it stops, the tail after them is whole again for a new
    // quiet stretch, and only then does a new fade of full length begin.
    SteadyTail interrupted (1.0f);
    interrupted.play (quiet, blocksNeeded + 1);
    ASSERT_GE (interrupted.fadeStart, 0);
    ASSERT_EQ (interrupted.clears, 0);

    const auto voicesEnd = interrupted.position + 16;
    interrupted.watchAgain();
    interrupted.play (quiet, 1, 16);
    interrupted.play (quiet, 40);

    EXPECT_EQ (interrupted.fadeStart, voicesEnd + interrupted.tailEnd.getQuietSamplesNeeded());
    EXPECT_EQ (interrupted.cleared, interrupted.fadeStart + interrupted.tailEnd.getFadeSamples (1.0f) - 1);
    EXPECT_EQ (interrupted.clears, 1);
}

TEST (ReverbTailEnd, EndLevelFollowsTheMasterDownToAFloor)
{
    // Master in its own units; the gain is 10^(master / 10).
    struct Case { float master, endLevel; };
    const Case cases[] =
    {
        { -12.0f, ReverbTailEnd::endLevel },   // a quieter master does not end the tail sooner
        { 0.0f,   ReverbTailEnd::endLevel },
        { 0.5f,   ReverbTailEnd::endLevel / std::pow (10.0f, 0.05f) },   // -86 dBFS at the output
        { 3.0f,   ReverbTailEnd::lowestEndLevel },                       // the floor: -82 dBFS at the output
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "master " << c.master);
        const auto gain = std::pow (10.0f, c.master / 10.0f);
        EXPECT_NEAR (ReverbTailEnd::getEndLevel (gain), c.endLevel, 1.0e-3f * c.endLevel);

        // The tail ends just under that level and not just over it, at the largest wet level and a smaller one.
        for (const auto wetShare : { 1.0f, 0.3f })
        {
            SteadyTail under (wetShare, gain), over (wetShare, gain);
            under.play (0.99f * c.endLevel * wetShare, 80);
            over.play (1.01f * c.endLevel * wetShare, 80);
            EXPECT_EQ (under.clears, 1) << "wet share " << wetShare;
            EXPECT_EQ (over.clears, 0) << "wet share " << wetShare;
        }
    }

    // The floor lies above the endless cycle the reverb settles into (-88.7 dBFS at the largest
    // room at 768 kHz, the highest), and under -80 dBFS at the output at the loudest master.
    EXPECT_GT (ReverbTailEnd::lowestEndLevel, std::pow (10.0f, -88.7f / 20.0f));
    EXPECT_LT (ReverbTailEnd::lowestEndLevel * std::pow (10.0f, 0.3f), 1.0e-4f);
}

TEST (ReverbTailEnd, FadeIsLongerWhereTheFloorLeavesLessMargin)
{
    const auto loudestMaster = std::pow (10.0f, 0.3f);
    const auto level = 0.99f * ReverbTailEnd::lowestEndLevel;
    SteadyTail tail (1.0f, loudestMaster);
    tail.play (level, 80);
    ASSERT_EQ (tail.clears, 1);

    const auto fadeSamples = tail.tailEnd.getFadeSamples (loudestMaster);
    const auto fullMarginEnding = tail.tailEnd.getQuietSamplesNeeded() + tail.tailEnd.getFadeSamples (1.0f);
    EXPECT_GT (fadeSamples, fullMarginEnding);
    EXPECT_EQ (tail.cleared, tail.fadeStart + fadeSamples - 1);

    // A peak coming back 6 dB above the quiet stretch, faded as the tail is, stays under -80 dBFS
    // at the output for as long before the end as a quiet stretch and a full-margin fade last.
    ASSERT_EQ ((int) tail.fade.size(), fadeSamples - 1);

    for (int i = fadeSamples - 1 - fullMarginEnding; i < fadeSamples - 1; ++i)
        ASSERT_LT (2.0f * level * tail.fade[(size_t) i] * loudestMaster, 1.0e-4f) << i;
}

TEST (ReverbTailEnd, WetLevelMovingEveryBlockStillEnds)
{
    // A ramp up from 0, then the wet level flips between 0.99 and 1 at every block: each change
    // glides from where the gain stands, so the lowest share under way is about 0.99.
    SteadyTail tail (0.0f);

    for (int step = 1; step <= 99; ++step)
    {
        tail.tailEnd.wetShareChanged ((float) step / 100.0f);
        tail.play (0.0f, 1);
    }

    for (int block = 0; block < 100 && tail.clears == 0; ++block)
    {
        tail.tailEnd.wetShareChanged (block % 2 == 0 ? 1.0f : 0.99f);
        tail.play (0.9f * 0.99f * ReverbTailEnd::endLevel, 1);
    }

    EXPECT_EQ (tail.clears, 1);

    // Too loud for the lowest share of the glide under way: it does not end.
    SteadyTail loud (0.0f);
    loud.tailEnd.wetShareChanged (1.0f);

    for (int block = 0; block < 100; ++block)
    {
        loud.tailEnd.wetShareChanged (block % 2 == 0 ? 0.5f : 0.49f);
        loud.play (0.5f * ReverbTailEnd::endLevel, 1);
    }

    EXPECT_EQ (loud.clears, 0);
}

TEST (ReverbTailEnd, HoursOfBlocksLeaveTheGlideSound)
{
    // More than 2^31 samples: 12.4 hours at 48 kHz. The glide's countdown must not run on below
    // zero (an overflow there is undefined behaviour, which the sanitizer build reports).
    ReverbTailEnd tailEnd;
    tailEnd.wetShareChanged (1.0f);
    tailEnd.prepare (sampleRate, unheardTailSeconds);

    juce::AudioBuffer<float> silence (2, 1 << 20);
    silence.clear();

    for (int block = 0; block < 2100; ++block)
        tailEnd.process (silence, 0, 1.0f);

    // Then voices sound with the wet level settling at 0.2, and it rises: the lower level
    // still counts for just the glide.
    SteadyTail tail (1.0f);
    tail.tailEnd = tailEnd;
    tail.tailEnd.wetShareChanged (0.2f);
    tail.play (0.0f, 8, 16);
    tail.tailEnd.wetShareChanged (1.0f);

    const auto risen = tail.position;
    tail.watchAgain();
    tail.play (0.5f * ReverbTailEnd::endLevel, 40);

    const auto glide = (juce::int64) (0.01 * sampleRate), needed = (juce::int64) tail.tailEnd.getQuietSamplesNeeded();
    EXPECT_GE (tail.fadeStart, risen + glide + needed);
    EXPECT_LE (tail.fadeStart, risen + glide + blockSize + needed);
}
