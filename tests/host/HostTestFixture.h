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
    static quarn::vst3host::PluginInstance& plugin()    { return *instance; }

private:
    static std::unique_ptr<quarn::vst3host::Module> loadedModule;
    static std::unique_ptr<quarn::vst3host::PluginInstance> instance;
    static std::string loadError;
};

/** The VST3 ID JUCE derives from a parameter ID: its Java-style string hash,
    without the sign bit.
*/
Steinberg::Vst::ParamID hashedParameterId (const std::string& id);

/** Parameterised tests that share the loaded bundle. */
template <typename Param>
class QuarnHostWithParam : public QuarnHost,
                           public testing::WithParamInterface<Param>
{
};
