#pragma once

#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

/** Loads the Quarn bundle and one instance of it once for each test suite. */
class QuarnHost : public testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    static quarn::vst3host::Module& module()            { return *loadedModule; }
    static quarn::vst3host::PluginInstance& plugin()    { return *sharedInstance; }

private:
    static std::unique_ptr<quarn::vst3host::Module> loadedModule;
    static std::unique_ptr<quarn::vst3host::PluginInstance> sharedInstance;
    static std::string loadError;
};

/** The VST3 ID JUCE derives from a parameter ID: its Java-style string hash,
    without the sign bit.
*/
Steinberg::Vst::ParamID hashedParameterId (const std::string& id);

/** Seconds after the voices fall silent within which the reverb's tail must have ended in exact
    silence at the given space: 25 s at space 1, where it ends about 17 s after them at the
    loudest, sooner at smaller space.
*/
inline double tailSilenceBound (double space)
{
    return 2.0 + 23.0 * space;
}

/** Parameterised tests that share the loaded bundle. */
template <typename Param>
class QuarnHostWithParam : public QuarnHost,
                           public testing::WithParamInterface<Param>
{
};
