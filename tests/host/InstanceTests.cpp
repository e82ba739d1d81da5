/*
 * Compares what the shared plug-in instance says about itself with fixed tables: its buses, the
 * sample sizes it accepts and its parameter list. The tests only query the instance and never
 * start processing.
 */
#include "HostTestFixture.h"

#include <cmath>

using namespace quarn::vst3host;
namespace Vst = Steinberg::Vst;

TEST_F (QuarnHost, BusesAreOneStereoOutputAndOneMidiInput)
{
    const struct
    {
        Vst::MediaType type;
        Vst::BusDirection direction;
        Steinberg::int32 count;
        std::string name;
        Steinberg::int32 channels;
    } expected[] = {
        { Vst::kAudio, Vst::kOutput, 1, "Output", 2 },
        { Vst::kAudio, Vst::kInput, 0, {}, 0 },
        { Vst::kEvent, Vst::kInput, 1, "MIDI Input", 16 },
        { Vst::kEvent, Vst::kOutput, 0, {}, 0 },
    };

    for (const auto& bus : expected)
    {
        SCOPED_TRACE ("media type " + std::to_string (bus.type) + ", direction " + std::to_string (bus.direction));
        // A wrong count ends the whole test, not just this row, because the bus queried below
        // might not exist.
        ASSERT_EQ (plugin().getBusCount (bus.type, bus.direction), bus.count);

        // With no bus there is no index 0 to ask about, so the name and channel columns of such
        // rows are unused.
        if (bus.count == 0)
            continue;

        const auto info = plugin().getBusInfo (bus.type, bus.direction, 0);
        EXPECT_EQ (info.name, bus.name);
        EXPECT_EQ (info.channelCount, bus.channels);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_EQ (info.flags, static_cast<Steinberg::uint32> (Vst::BusInfo::kDefaultActive));
    }
}

TEST_F (QuarnHost, ProcessesOnlySinglePrecision)
{
    EXPECT_TRUE (plugin().canProcessSampleSize (Vst::kSample32));
    EXPECT_FALSE (plugin().canProcessSampleSize (Vst::kSample64));
}

//==============================================================================
TEST_F (QuarnHost, ParametersAreListedInOrderWithTheirDefaults)
{
    // Defaults are normalised to the range 0 to 1. The rows with a power divide a value by its
    // range and skew the fraction: attack is 0.025 to the power 0.3, about 0.331, and unison is
    // the square root of 28 / 60, about 0.683.
    const struct
    {
        std::string id, title;
        double defaultValue;
    } expected[] = {
        { "spread", "Spread", 1.0 },
        { "shape", "Shape", 0.0 },
        { "space", "Space", 0.4 },
        { "dirt", "Dirt", 0.0 },
        { "attack", "Attack", std::pow (0.2 / 8.0, 0.3) },
        { "release", "Release", std::pow (0.6 / 8.0, 0.3) },
        { "tone", "Tone", 1.0 },
        { "unison", "Unison", std::pow (28.0 / 60.0, 0.5) },
        { "master", "master", 0.8 },
    };

    // This makes 2080 entries, so with the nine rows above and the bypass the list must hold 2090.
    constexpr size_t midiControllerParameters = 16 * 130;
    const auto parameters = plugin().getParameterInfos();
    ASSERT_EQ (parameters.size(), std::size (expected) + 1 + midiControllerParameters);

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        const auto& info = parameters[i];

        EXPECT_EQ (info.title, expected[i].title);
        EXPECT_EQ (info.id, hashedParameterId (expected[i].id));
        EXPECT_NEAR (info.defaultNormalizedValue, expected[i].defaultValue, 1.0e-6);
        EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
        // A step count of zero marks a continuous parameter in VST3.
        EXPECT_EQ (info.stepCount, 0);
    }

    // The bypass comes straight after the listed parameters, at index 9. Its ID is checked as a
    // literal, not through hashedParameterId.
    const auto& bypass = parameters[std::size (expected)];
    EXPECT_EQ (bypass.title, "Bypass");
    EXPECT_EQ (bypass.id, 1652125811u);
    EXPECT_EQ (bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
}
