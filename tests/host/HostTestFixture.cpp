/*
 * Loads the bundle and creates one instance for a suite, keeps a load failure as text so that each
 * test can report it, and computes hashed parameter IDs.
 */
#include "HostTestFixture.h"

#include <vst3host/HostError.h>

using namespace quarn::vst3host;

std::unique_ptr<Module> QuarnHost::loadedModule;
std::unique_ptr<PluginInstance> QuarnHost::sharedInstance;
std::string QuarnHost::loadError;

void QuarnHost::SetUpTestSuite()
{
    try
    {
        loadedModule = std::make_unique<Module> (QUARN_BUNDLE_PATH);
        sharedInstance = std::make_unique<PluginInstance> (*loadedModule);
    }
    catch (const HostError& e)
    {
        loadError = e.what();
    }
}

void QuarnHost::TearDownTestSuite()
{
    // The instance goes first, since it was made from the module and runs its code.
    sharedInstance.reset();
    loadedModule.reset();
}

void QuarnHost::SetUp()
{
    ASSERT_NE (sharedInstance, nullptr) << "Cannot load " << QUARN_BUNDLE_PATH << ": " << loadError;
}

Steinberg::Vst::ParamID hashedParameterId (const std::string& id)
{
    std::uint32_t hash = 0;

    // The sum wraps modulo 2^32. For "ab" it is 31 * 97 + 98 = 3105.
    for (const auto c : id)
        hash = 31 * hash + static_cast<std::uint32_t> (c);

    return hash & 0x7fffffff;
}
