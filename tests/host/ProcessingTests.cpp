#include "HostTestFixture.h"

#include <algorithm>
#include <limits>

using namespace quarn::vst3host;
namespace Vst = Steinberg::Vst;

/** A fresh instance, processing 512-sample blocks at 48 kHz. */
class Processing : public QuarnHost
{
protected:
    static constexpr Steinberg::int32 blockSize = 512;

    void SetUp() override
    {
        QuarnHost::SetUp();

        if (HasFatalFailure())
            return;

        instance = std::make_unique<PluginInstance> (module());
        ASSERT_EQ (instance->setupProcessing (48000.0, blockSize), Steinberg::kResultOk);
        ASSERT_EQ (instance->setActive (true), Steinberg::kResultOk);
        ASSERT_EQ (instance->setProcessing (true), Steinberg::kResultOk);
    }

    // Output starts as NaN, which is neither finite nor zero, so any sample
    // the plug-in leaves unwritten fails the checks.
    void processBlock (const std::vector<NoteEvent>& notes, const std::vector<ParameterChange>& changes)
    {
        std::fill (left.begin(), left.end(), std::numeric_limits<float>::quiet_NaN());
        std::fill (right.begin(), right.end(), std::numeric_limits<float>::quiet_NaN());

        ASSERT_EQ (instance->process (blockSize, notes, changes, left.data(), right.data()), Steinberg::kResultOk);
    }

    static bool isSilent (std::vector<float>::const_iterator begin, std::vector<float>::const_iterator end)
    {
        return std::all_of (begin, end, [] (float sample) { return sample == 0.0f; });
    }

    std::unique_ptr<PluginInstance> instance;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

TEST_F (Processing, BlocksWithoutNotesAreSilent)
{
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        ASSERT_NO_FATAL_FAILURE (processBlock ({}, {}));

        EXPECT_TRUE (isSilent (left.begin(), left.end()));
        EXPECT_TRUE (isSilent (right.begin(), right.end()));
    }
}

TEST_F (Processing, ParameterChangesReachTheProcessor)
{
    const auto dirt = hashedParameterId ("dirt");
    ASSERT_EQ (instance->getController()->getParamNormalized (dirt), 0.0);

    ASSERT_NO_FATAL_FAILURE (processBlock ({}, { { dirt, 0, 0.5 } }));

    // The controller takes its values from the processor when handed a component state, and says
    // it did.
    instance->getComponentHandler().clearCalls();
    EXPECT_EQ (instance->setControllerComponentState (instance->getState()), Steinberg::kResultOk);

    EXPECT_NEAR (instance->getController()->getParamNormalized (dirt), 0.5, 1.0e-6);

    // And sends no notice: the host called it itself and reads the values once it returns. A
    // notice from inside the call can meet a lock the host holds through it (Ardour 7.3 waited on
    // itself for good); one sent later would come from a thread the host did not call on
    // (HostThread.* checks that none ever does).
    for (const auto& call : instance->getComponentHandler().getCalls())
        EXPECT_FALSE (call.type == ComponentHandlerCall::Type::restartComponent && (call.restartFlags & Vst::kParamValuesChanged) != 0)
            << "restartComponent (kParamValuesChanged) from inside setComponentState";
}
