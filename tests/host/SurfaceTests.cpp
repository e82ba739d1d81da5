#include "ActiveInstance.h"
#include "HostTestFixture.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <vst3host/StringConversion.h>

#include <algorithm>
#include <cmath>

using namespace quarn::vst3host;
namespace Vst = Steinberg::Vst;

namespace
{
    constexpr Vst::ParamID bypassId = 0x62797073;               // 'byps'
    constexpr Vst::ParamID firstMidiControllerId = 0x6d636d00;   // 'mdm' and the index
    constexpr Vst::ProgramListID programListId = 0x70727374;     // 'prst'
    constexpr int numChannels = 16, numControllers = 130;

    Vst::ParamID midiControllerId (int channel, int controller)
    {
        return firstMidiControllerId + (Vst::ParamID) (channel * numControllers + controller);
    }

    std::string toString (const Vst::String128 text)
    {
        return toUtf8 (text);
    }
}

TEST_F (QuarnHost, ParameterListEndsWithBypassAndTheMidiControllers)
{
    const auto parameters = plugin().getParameterInfos();
    ASSERT_EQ (parameters.size(), 9u + 1u + numChannels * numControllers);

    for (size_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (parameters[i].title);
        EXPECT_EQ (parameters[i].shortTitle, parameters[i].title.substr (0, 8));
        EXPECT_EQ (parameters[i].units, "");
        EXPECT_EQ (parameters[i].unitId, Vst::kRootUnitId);
    }

    const auto& bypass = parameters[9];
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_EQ (bypass.shortTitle, "Bypass");
    EXPECT_EQ (bypass.units, "");
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ (bypass.unitId, Vst::kRootUnitId);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int controller = 0; controller < numControllers; ++controller)
        {
            const auto& info = parameters[10 + (size_t) (channel * numControllers + controller)];
            SCOPED_TRACE (info.title);

            ASSERT_EQ (info.id, midiControllerId (channel, controller));
            EXPECT_EQ (info.title, "MIDI CC " + std::to_string (channel) + "|" + std::to_string (controller));
            EXPECT_EQ (info.shortTitle, "");
            EXPECT_EQ (info.units, "");
            EXPECT_EQ (info.stepCount, 0);
            EXPECT_EQ (info.defaultNormalizedValue, 0.0);
            EXPECT_EQ (info.flags, 0);
            EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        }
    }

    const auto numAutomatable = std::count_if (parameters.begin(), parameters.end(), [] (const ParameterInfo& info)
    {
        return (info.flags & Vst::ParameterInfo::kCanAutomate) != 0;
    });

    EXPECT_EQ (numAutomatable, 10);
}

TEST_F (QuarnHost, MidiMappingNamesAParameterForEveryChannelAndController)
{
    auto* mapping = plugin().getMidiMapping();
    ASSERT_NE (mapping, nullptr);

    for (const Steinberg::int32 bus : { 0, 1 })
    {
        for (Steinberg::int16 channel = 0; channel < numChannels; ++channel)
        {
            for (Vst::CtrlNumber controller = 0; controller < numControllers; ++controller)
            {
                Vst::ParamID id = 0;
                ASSERT_EQ (mapping->getMidiControllerAssignment (bus, channel, controller, id), Steinberg::kResultTrue);
                ASSERT_EQ (id, midiControllerId (channel, controller)) << "bus " << bus << ", channel " << channel
                                                                       << ", controller " << controller;
            }
        }
    }

    Vst::ParamID id = 0;
    mapping->getMidiControllerAssignment (0, 15, Vst::kPitchBend, id);
    EXPECT_EQ (id, 1835232512u + 15 * 130 + 129);
}

TEST_F (QuarnHost, OneRootUnitWithOneProgramList)
{
    auto* units = plugin().getUnitInfo();
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), Steinberg::kResultTrue);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toString (unit.name), "Root Unit");

    // The framework (JUCE 7.0.5) links the root unit to the program list
    // whenever there is one, where no list (-1) was asked for.
    EXPECT_EQ (unit.programListId, programListId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.id, programListId);
    EXPECT_EQ (toString (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (programListId, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (toString (name), "Default Program");

    const std::pair<Vst::ProgramListID, Steinberg::int32> missing[] = { { programListId, 1 }, { programListId, -1 },
                                                                          { Vst::kNoProgramListId, 0 }, { 0, 0 } };

    for (const auto& [listId, index] : missing)
    {
        toString128 ("not cleared", name);
        EXPECT_EQ (units->getProgramName (listId, index, name), Steinberg::kResultFalse) << listId << ", " << index;
        EXPECT_EQ (toString (name), "");
    }

    EXPECT_EQ (units->getSelectedUnit(), Vst::kRootUnitId);
    Vst::UnitID busUnit = 99;
    EXPECT_EQ (units->getUnitByBus (Vst::kEvent, Vst::kInput, 0, 0, busUnit), Steinberg::kResultOk);
    EXPECT_EQ (busUnit, Vst::kRootUnitId);

    Vst::String128 text {};
    EXPECT_EQ (units->selectUnit (0), Steinberg::kNotImplemented);
    EXPECT_EQ (units->getProgramInfo (programListId, 0, "name", text), Steinberg::kNotImplemented);
    EXPECT_EQ (units->hasProgramPitchNames (programListId, 0), Steinberg::kNotImplemented);
    EXPECT_EQ (units->getProgramPitchName (programListId, 0, 60, text), Steinberg::kNotImplemented);
    EXPECT_EQ (units->setUnitProgramData (0, 0, nullptr), Steinberg::kNotImplemented);

    const auto parameters = plugin().getParameterInfos();
    EXPECT_TRUE (std::none_of (parameters.begin(), parameters.end(), [] (const ParameterInfo& info)
    {
        return info.title == "Program" || (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0;
    }));
}

TEST_F (QuarnHost, RefusesToSetUpDoublePrecisionAndKeepsProcessingSingle)
{
    ActiveInstance instance (module());
    ASSERT_EQ (instance->setProcessing (false), Steinberg::kResultOk);
    ASSERT_EQ (instance->setActive (false), Steinberg::kResultOk);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, ActiveInstance::blockSize, ActiveInstance::sampleRate };
    EXPECT_EQ (instance->getProcessor()->setupProcessing (setup), Steinberg::kResultFalse);

    ASSERT_EQ (instance->setActive (true), Steinberg::kResultOk);
    ASSERT_EQ (instance->setProcessing (true), Steinberg::kResultOk);
    EXPECT_TRUE (instance.process());
}

TEST_F (QuarnHost, TailInSamplesIsNeverLessThanReleasePlusFiveTimesSpace)
{
    // What the tail was before it covered the reverb's decay (release + 5 x space), in samples at
    // 48 kHz; how long it really lasts is checked in TailTests.cpp.
    struct Case { double release, space; Steinberg::uint32 samples; };

    const Case cases[] =
    {
        { 0.6, 0.4, 124800 },                   // the defaults: 2.6 s
        { 8.0, 1.0, 624000 },
        { 0.0, 0.0, Vst::kNoTail },
        { 0.0, 0.01, 2400 },
        { 0.001, 0.0, 48 },
        { 2.0, 0.0, 96000 },
    };

    const auto releaseToNormalised = [] (double seconds) { return std::pow (seconds / 8.0, 0.3); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("release " + std::to_string (c.release) + ", space " + std::to_string (c.space));
        ActiveInstance instance (module());
        ASSERT_TRUE (instance.process ({}, { { hashedParameterId ("release"), 0, releaseToNormalised (c.release) },
                                             { hashedParameterId ("space"), 0, c.space } }));

        if (c.samples == Vst::kNoTail)
        {
            EXPECT_EQ (instance->getTailSamples(), Vst::kNoTail);
            continue;
        }

        EXPECT_GE (instance->getTailSamples(), c.samples);

        // Without reverb, the release and a fraction of a per cent for the envelope's rounding.
        if (c.space == 0.0)
        {
            EXPECT_LE (instance->getTailSamples(), c.samples + c.samples / 100 + 1);
        }
    }
}

//==============================================================================
/*  Notes through the real processing path: an instance whose envelope is instant and whose
    reverb is dry, so that a note sounds while it is held and the output is silent as soon
    as it ends.
*/
class SoundingNotes : public QuarnHost
{
protected:
    void SetUp() override
    {
        QuarnHost::SetUp();

        if (HasFatalFailure())
            return;

        instance = std::make_unique<ActiveInstance> (module());
        ASSERT_TRUE (instance->process ({}, { { hashedParameterId ("attack"), 0, 0.0 },
                                              { hashedParameterId ("release"), 0, 0.0 },
                                              { hashedParameterId ("space"), 0, 0.0 } }));

        // Long enough for the reverb's smoothed wet level to settle at zero.
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE (instance->process());
    }

    static constexpr float audible = 1.0e-3f, silent = 1.0e-6f;

    static NoteEvent noteOn (Steinberg::int32 offset = 0)   { return { NoteEvent::Type::noteOn, offset, 0, 69, 0.8f }; }
    static NoteEvent noteOff (Steinberg::int32 offset = 0)  { return { NoteEvent::Type::noteOff, offset, 0, 69, 0.0f }; }

    std::unique_ptr<ActiveInstance> instance;
};

struct PedalCase
{
    const char* name;
    int channel;
    double value;
    bool holds;
};

static void PrintTo (const PedalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SustainPedal : public SoundingNotes,
                     public testing::WithParamInterface<PedalCase>
{
};

// The controller parameter becomes a controller change with the value normalised × 128,
// truncated: 0.5 gives 64, the lowest value at which the pedal is down, and 0.49 gives 62.
TEST_P (SustainPedal, HoldsAReleasedNoteOnlyWhenDownOnTheNotesChannel)
{
    const auto& c = GetParam();
    const auto pedal = midiControllerId (c.channel, Vst::kCtrlSustainOnOff);

    ASSERT_TRUE (instance->process ({ noteOn() }));
    ASSERT_GT (instance->peak(), audible) << "the note does not sound";

    ASSERT_TRUE (instance->process ({ noteOff (128) }, { { pedal, 0, c.value } }));

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (instance->process());

        if (c.holds)
            EXPECT_GT (instance->peak(), audible) << "block " << i << " after the note-off";
        else
            EXPECT_LT (instance->peak(), silent) << "block " << i << " after the note-off";
    }

    // Releasing the pedal ends a held note.
    ASSERT_TRUE (instance->process ({}, { { pedal, 0, 0.0 } }));
    ASSERT_TRUE (instance->process());
    EXPECT_LT (instance->peak(), silent);
}

INSTANTIATE_TEST_SUITE_P (QuarnHost, SustainPedal, testing::Values (
    PedalCase { "FullyDown",             0, 1.0,  true },
    PedalCase { "HalfIsDown",            0, 0.5,  true },
    PedalCase { "JustBelowHalfIsUp",     0, 0.49, false },
    PedalCase { "Up",                    0, 0.0,  false },
    PedalCase { "DownOnAnotherChannel",  1, 1.0,  false }
), [] (const testing::TestParamInfo<PedalCase>& testCase) { return std::string (testCase.param.name); });

TEST_F (SoundingNotes, BypassSilencesEveryBlockAndSwallowsItsNotes)
{
    ASSERT_TRUE (instance->process ({ noteOn() }, { { bypassId, 0, 1.0 } }));
    EXPECT_EQ (instance->peak(), 0.0f);

    ASSERT_TRUE (instance->process ({ noteOn (64) }));
    EXPECT_EQ (instance->peak(), 0.0f);

    // Back from bypass, the notes received meanwhile do not sound; a new one does.
    ASSERT_TRUE (instance->process ({}, { { bypassId, 0, 0.0 } }));
    EXPECT_LT (instance->peak(), silent);

    ASSERT_TRUE (instance->process ({ noteOn() }));
    EXPECT_GT (instance->peak(), audible);
}
