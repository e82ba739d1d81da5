#include <vst3host/HostError.h>
#include <vst3host/Module.h>

#include <gtest/gtest.h>

using namespace quarn::vst3host;

struct BadModule
{
    const char* name;
    std::string path;
    std::string expectedMessage;
};

static void PrintTo (const BadModule& badModule, std::ostream* os)
{
    *os << badModule.name;
}

class ModuleLoading : public testing::TestWithParam<BadModule>
{
};

TEST_P (ModuleLoading, ReportsWhyAModuleCannotBeLoaded)
{
    try
    {
        const Module module (GetParam().path);
        FAIL() << "Loaded " << GetParam().path;
    }
    catch (const HostError& e)
    {
        EXPECT_NE (std::string (e.what()).find (GetParam().expectedMessage), std::string::npos) << e.what();
    }
}

#if _WIN32
const std::string loadFailure = "LoadLibrary failed", missingEntryPoints = "does not export InitDll and ExitDll";
#else
const std::string loadFailure = "dlopen failed", missingEntryPoints = "does not export ModuleEntry and ModuleExit";
#endif

const BadModule badModules[] =
{
    { "MissingBundle", "/nonexistent/Missing.vst3", "not found: /nonexistent/Missing.vst3" },
   #ifdef QUARN_FOREIGN_BUNDLE_PATH
    { "ForeignArchitectureOnly", QUARN_FOREIGN_BUNDLE_PATH, "only for " QUARN_FOREIGN_ARCHITECTURE ": " QUARN_FOREIGN_BUNDLE_PATH },
   #endif
    { "NotASharedLibrary", QUARN_NOT_A_LIBRARY_PATH, loadFailure },
    { "NoModuleEntry", QUARN_NOT_A_PLUGIN_PATH, missingEntryPoints },
};

INSTANTIATE_TEST_SUITE_P (Vst3Host, ModuleLoading, testing::ValuesIn (badModules),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
