// quarn-demo-midi's command line: run in a folder of its own, it writes the file it is asked
// for and nothing else; help and wrong command lines write nothing.

#include "ToolRun.h"

#include <gtest/gtest.h>

namespace
{
    struct DemoMidiCommand
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
        const char* output;
        juce::StringArray filesWritten;
    };

    void PrintTo (const DemoMidiCommand& command, std::ostream* stream)
    {
        *stream << command.name;
    }

    const DemoMidiCommand commands[] =
    {
        { "Help", { "--help" }, 0, "usage: quarn-demo-midi OUTPUT.mid [--minutes N]", {} },
        { "ShortHelp", { "-h" }, 0, "--minutes N", {} },
        { "HelpBesideAFile", { "demo.mid", "--help" }, 0, "usage: quarn-demo-midi", {} },
        { "UnknownOption", { "--loud", "demo.mid" }, 2, "quarn-demo-midi: unknown option --loud", {} },
        { "NoFile", {}, 2, "quarn-demo-midi: no output file given", {} },
        { "TwoFiles", { "a.mid", "b.mid" }, 2, "one output file only, not also b.mid", {} },
        { "MinutesWithoutValue", { "demo.mid", "--minutes" }, 2, "--minutes needs a whole number of minutes above 0, not \"\"", {} },
        { "MinutesNotANumber", { "demo.mid", "--minutes", "2x" }, 2, "not \"2x\"", {} },
        { "File", { "demo.mid" }, 0, "", { "demo.mid" } },
        { "FileOfMinutes", { "--minutes", "2", "long.mid" }, 0, "", { "long.mid" } },
        { "FileNamedLikeAnOption", { "--", "--help" }, 0, "", { "--help" } },
    };
}

class DemoMidiTool  : public ::testing::TestWithParam<DemoMidiCommand>
{
protected:
    void SetUp() override       { ASSERT_TRUE (directory.createDirectory()); }
    void TearDown() override    { directory.deleteRecursively(); }

    const juce::File directory = juce::File::createTempFile ("quarn-demo-midi-test");
};

TEST_P (DemoMidiTool, WritesOnlyTheFileAskedFor)
{
    const auto& command = GetParam();

    // In the folder, where a file named after an argument would appear.
    juce::StringArray shellCommand { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", directory.getFullPathName(), QUARN_DEMO_MIDI_TOOL };
    shellCommand.addArray (command.arguments);
    const auto result = runTool (shellCommand);

    EXPECT_EQ (result.exitCode, command.exitCode) << result.output;
    EXPECT_TRUE (result.output.contains (command.output)) << result.output;
    EXPECT_EQ (listFiles (directory), command.filesWritten);
}

INSTANTIATE_TEST_SUITE_P (Commands, DemoMidiTool, ::testing::ValuesIn (commands),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
