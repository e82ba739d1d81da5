#include "HostTestFixture.h"

#include <vstpreset/PresetFile.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

using namespace quarn::vst3host;
namespace Vst = Steinberg::Vst;

/*  A host that loads states and presets into an instance while it reads and sets the controller's
    values, as a host's generic editor does, and that takes every handler call as made on one of
    its own threads: on restartComponent it re-reads every value right there, without a lock of its
    own, as a host may on its UI thread. The SDK asks for its IComponentHandler to be called on the
    host's UI thread only, so a call from a thread of the plug-in's is a fault, and under
    ThreadSanitizer (scripts/test-sanitizers.sh thread) its re-reading is a reported race with the
    host's own calls.
*/

namespace
{
    struct ThreadCase
    {
        const char* name;
        bool valuesOnAnotherThread;     // a second host thread, the "UI" one, reads and sets values
    };

    void PrintTo (const ThreadCase& threadCase, std::ostream* stream)
    {
        *stream << threadCase.name;
    }

    std::vector<std::uint8_t> readFile (const std::filesystem::path& path)
    {
        std::ifstream file (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    }

    // The component states of the factory presets the build wrote, in the order of their names.
    std::vector<std::vector<std::uint8_t>> factoryPresetStates()
    {
        std::vector<std::filesystem::path> files;

        for (const auto& entry : std::filesystem::directory_iterator (QUARN_PRESETS_DIR))
            if (entry.path().extension() == ".vstpreset")
                files.push_back (entry.path());

        std::sort (files.begin(), files.end());
        std::vector<std::vector<std::uint8_t>> states;

        for (const auto& file : files)
            if (const auto reading = quarn::vstpreset::readPreset (readFile (file)); reading.preset)
                states.push_back (reading.preset->componentState);

        return states;
    }

    std::string describe (const ComponentHandlerCall& call)
    {
        std::ostringstream text;

        switch (call.type)
        {
            case ComponentHandlerCall::Type::beginEdit:         text << "beginEdit " << call.id; break;
            case ComponentHandlerCall::Type::performEdit:       text << "performEdit " << call.id << " " << call.value; break;
            case ComponentHandlerCall::Type::endEdit:           text << "endEdit " << call.id; break;
            case ComponentHandlerCall::Type::restartComponent:  text << "restartComponent " << call.restartFlags; break;
        }

        return text.str();
    }

    // Empties the handler's restart action when the test ends, before the instance goes.
    struct RestartActionReset
    {
        ~RestartActionReset()   { handler.setRestartAction ({}); }
        ComponentHandler& handler;
    };
}

class HostThread : public QuarnHostWithParam<ThreadCase>
{
};

TEST_P (HostThread, TheHandlerIsCalledOnlyOnTheHostsThreads)
{
    constexpr int rounds = 12;

    PluginInstance instance (module());
    auto& handler = instance.getComponentHandler();
    auto* const controller = instance.getController();

    std::vector<Vst::ParamID> ids;

    for (const auto& info : instance.getParameterInfos())
        ids.push_back (info.id);

    const RestartActionReset reset { handler };
    handler.setRestartAction ([&] (Steinberg::int32 flags)
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            for (const auto id : ids)
                controller->getParamNormalized (id);
    });

    // The presets, and the states that the plug-in saves with each of them loaded, as a session
    // holds them.
    auto states = factoryPresetStates();
    ASSERT_GE (states.size(), 2u) << "no factory presets in " << QUARN_PRESETS_DIR;

    for (size_t i = 0, presetCount = states.size(); i < presetCount; ++i)
    {
        ASSERT_EQ (instance.setState (states[i]), Steinberg::kResultOk);
        states.push_back (instance.getState());
    }

    // The host's own lock: its calls into the plug-in never overlap, whichever thread makes them.
    std::mutex hostLock;
    const auto dirt = hashedParameterId ("dirt");
    const auto space = hashedParameterId ("space");

    const auto loadState = [&] (const std::vector<std::uint8_t>& state)
    {
        const std::scoped_lock guard (hostLock);
        EXPECT_EQ (instance.setState (state), Steinberg::kResultOk);
        EXPECT_EQ (instance.setControllerComponentState (state), Steinberg::kResultOk);
    };

    const auto readAndSetValues = [&] (int step)
    {
        const std::scoped_lock guard (hostLock);

        for (const auto id : ids)
            controller->getParamNormalized (id);

        EXPECT_EQ (controller->setParamNormalized (step % 2 == 0 ? dirt : space, (step % 10) / 10.0), Steinberg::kResultOk);
    };

    std::vector<std::thread::id> hostThreads { std::this_thread::get_id() };

    if (GetParam().valuesOnAnotherThread)
    {
        // This thread is the host's "UI" thread; another loads the states.
        std::atomic<bool> loading { true };
        std::thread loader ([&]
        {
            for (int round = 0; round < rounds; ++round)
                for (const auto& state : states)
                    loadState (state);

            loading = false;
        });

        hostThreads.push_back (loader.get_id());

        for (int step = 0; loading || step < rounds * (int) states.size(); ++step)
            readAndSetValues (step);

        loader.join();
    }
    else
    {
        for (int round = 0, step = 0; round < rounds; ++round)
            for (const auto& state : states)
            {
                loadState (state);
                readAndSetValues (step++);
            }
    }

    for (const auto& call : handler.getCalls())
    {
        EXPECT_NE (std::find (hostThreads.begin(), hostThreads.end(), call.thread), hostThreads.end())
            << describe (call) << " came from a thread the host never called on";

        // The host called setComponentState itself and reads the values when it returns.
        EXPECT_FALSE (call.type == ComponentHandlerCall::Type::restartComponent && (call.restartFlags & Vst::kParamValuesChanged) != 0)
            << "restartComponent (kParamValuesChanged) for a component state the host handed over";
    }
}

INSTANTIATE_TEST_SUITE_P (Threads, HostThread,
                          testing::Values (ThreadCase { "OneHostThreadLoadsAndSetsValues", false },
                                           ThreadCase { "ALoaderThreadAndTheUiThread", true }),
                          [] (const testing::TestParamInfo<ThreadCase>& testInfo) { return std::string (testInfo.param.name); });
