// The module's platform entry and exit functions, which a host may call more than once.

#include <vst3host/SharedLibrary.h>

#include <gtest/gtest.h>

using quarn::vst3host::SharedLibrary;

TEST (ModuleEntryPoints, AnswerTrueHoweverOftenTheyAreCalled)
{
    // Loading calls the entry function once; its destructor calls the exit function once.
    const SharedLibrary library (SharedLibrary::findBinaryInBundle (QUARN_BUNDLE_PATH));

   #if _WIN32
    const auto entry = reinterpret_cast<bool (*)()> (library.findFunction ("InitDll"));
    const auto exit = reinterpret_cast<bool (*)()> (library.findFunction ("ExitDll"));
    const auto enter = [entry] { return entry(); };
   #else
    const auto entry = reinterpret_cast<bool (*) (void*)> (library.findFunction ("ModuleEntry"));
    const auto exit = reinterpret_cast<bool (*)()> (library.findFunction ("ModuleExit"));
    const auto enter = [entry] { return entry (nullptr); };
   #endif

    ASSERT_NE (entry, nullptr);
    ASSERT_NE (exit, nullptr);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (enter());

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (exit());
}
