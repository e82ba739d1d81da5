#include "HostTestFixture.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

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

    // It tells the host of the new values from the message thread once the call has returned,
    // never from inside it: a host may hold a lock through the call that its restartComponent
    // takes (Ardour 7.3 waited on itself for good). A notice from this thread came from inside.
    const auto noticesOfNewValues = [this]
    {
        auto calls = instance->getComponentHandler().getCalls();
        calls.erase (std::remove_if (calls.begin(), calls.end(), [] (const ComponentHandlerCall& call)
        {
            return call.type != ComponentHandlerCall::Type::restartComponent || (call.restartFlags & Vst::kParamValuesChanged) == 0;
        }), calls.end());
        return calls;
    };

    for (const auto& notice : noticesOfNewValues())
        EXPECT_NE (notice.thread, std::this_thread::get_id()) << "restartComponent came from inside setComponentState";

   #if ! _WIN32
    // On Linux the framework runs a message thread of its own, when the host offers no run loop.
    // On Windows its message thread is the host's, whose message loop delivers the notice.
    for (int i = 0; i < 200 && noticesOfNewValues().empty(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_FALSE (noticesOfNewValues().empty()) << "the host was never told of the new values";
   #endif
}
