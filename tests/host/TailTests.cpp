#include "HostTestFixture.h"

#include <cmath>
#include <string>

using namespace quarn::vst3host;

namespace
{
    struct TailCase
    {
        double sampleRate;
        double space, release;
        Steinberg::int32 blockSize;
    };

    class ReverbTail : public QuarnHostWithParam<TailCase>
    {
    };
}

// After the last note-off the output rings on through the release and the reverb, and is exact
// silence from the end of the reported tail on; it is not cut short before the reverb's part of
// the tail (the last 10 ms of which fade out).
TEST_P (ReverbTail, EndsInExactSilenceAtTheReportedTail)
{
    const auto sampleRate = GetParam().sampleRate, space = GetParam().space, release = GetParam().release;
    const auto blockSize = GetParam().blockSize;

    PluginInstance instance (module());
    ASSERT_EQ (instance.setupProcessing (sampleRate, blockSize), Steinberg::kResultOk);
    ASSERT_EQ (instance.setActive (true), Steinberg::kResultOk);
    ASSERT_EQ (instance.setProcessing (true), Steinberg::kResultOk);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    const auto process = [&] (const std::vector<NoteEvent>& notes, const std::vector<ParameterChange>& changes = {})
    {
        ASSERT_EQ (instance.process (blockSize, notes, changes, left.data(), right.data()), Steinberg::kResultOk);
    };

    ASSERT_NO_FATAL_FAILURE (process ({ { NoteEvent::Type::noteOn, 0, 0, 48, 1.0f }, { NoteEvent::Type::noteOn, 0, 0, 67, 1.0f } },
                                      { { hashedParameterId ("space"), 0, space },
                                        { hashedParameterId ("release"), 0, std::pow (release / 8.0, 0.3) },
                                        { hashedParameterId ("attack"), 0, 0.0 } }));

    while (instance.getProcessContext().projectTimeSamples < (Steinberg::int64) (0.5 * sampleRate))
        ASSERT_NO_FATAL_FAILURE (process ({}));

    ASSERT_NO_FATAL_FAILURE (process ({ { NoteEvent::Type::noteOff, 0, 0, 48, 0.0f }, { NoteEvent::Type::noteOff, 0, 0, 67, 0.0f } }));
    const auto released = instance.getProcessContext().projectTimeSamples - blockSize;
    const auto tail = (Steinberg::int64) instance.getTailSamples();
    ASSERT_NEAR ((double) tail, (release + 5.0 * space) * sampleRate, 1.0);

    Steinberg::int64 lastSound = released;

    while (instance.getProcessContext().projectTimeSamples < released + tail + (Steinberg::int64) sampleRate)
    {
        ASSERT_NO_FATAL_FAILURE (process ({}));

        for (Steinberg::int32 i = 0; i < blockSize; ++i)
            if (left[(size_t) i] != 0.0f || right[(size_t) i] != 0.0f)
                lastSound = instance.getProcessContext().projectTimeSamples - blockSize + i;
    }

    // The voices' envelopes step in single precision and may end a little before or after the
    // release time (up to 0.1 % of it in a trial).
    const auto envelopeSlack = (Steinberg::int64) (0.002 * release * sampleRate) + 2;
    const auto fade = space > 0.0 ? (Steinberg::int64) (0.01 * sampleRate) : 0;

    EXPECT_LE (lastSound - released, tail + envelopeSlack);
    EXPECT_GE (lastSound - released, tail - fade - envelopeSlack);
}

INSTANTIATE_TEST_SUITE_P (RatesSpacesAndReleases, ReverbTail, testing::Values (
    TailCase { 48000.0, 0.4, 0.6, 512 },
    TailCase { 44100.0, 1.0, 0.0, 256 },
    TailCase { 44100.0, 0.0, 0.3, 64 },
    TailCase { 22050.0, 0.06, 0.0, 1024 },
    TailCase { 96000.0, 0.7, 1.5, 480 },
    TailCase { 192000.0, 0.2, 0.2, 2048 }),
    [] (const auto& info)
    {
        const auto& c = info.param;
        return "At" + std::to_string ((int) c.sampleRate) + "HzSpace" + std::to_string (std::lround (c.space * 100.0))
             + "PercentRelease" + std::to_string (std::lround (c.release * 1000.0)) + "msBlock" + std::to_string (c.blockSize);
    });
