#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

/*  What the tests of quarn-render share: a run of the tool as a separate process, and the table
    form of a command line it must refuse.
*/

/** What a run of a command gave: its exit code and everything it printed. */
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a command to its end (two minutes at most) and keeps what it printed. A command ended by
    a signal gives 128 + the signal's number, as in a shell: the framework reports it as 0.
*/
inline ToolRun runTool (const juce::StringArray& command)
{
    juce::StringArray launched { "/bin/sh", "-c", "\"$0\" \"$@\"" };
    launched.addArray (command);

    juce::ChildProcess process;

    if (! process.start (launched))
        return { -1, "could not start " + command.joinIntoString (" ") };

    ToolRun result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

/** The names of everything in a folder, its subfolders' contents included, sorted. */
inline juce::StringArray listFiles (const juce::File& directory)
{
    juce::StringArray names;

    for (const auto& file : directory.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (file.getRelativePathFrom (directory));

    names.sort (false);
    return names;
}

/** A command line that quarn-render must refuse, with an exit code of its own and a message. */
struct BadToolInput
{
    std::string name;
    /** Makes whatever files the case needs in the folder and returns the tool's arguments. */
    std::function<juce::StringArray (const juce::File& folder)> arguments;
    int exitCode;
    std::string message;
};

inline void PrintTo (const BadToolInput& badInput, std::ostream* stream)
{
    *stream << badInput.name;
}

/** Runs a bad input through the given run of the tool: it must fail with its exit code, name the
    problem as the tool's own message, and leave the folder as it was.
*/
inline void expectRefusedLeavingNothing (const BadToolInput& badInput, const juce::File& folder,
                                         const std::function<ToolRun (const juce::StringArray&)>& render)
{
    const auto arguments = badInput.arguments (folder);
    const auto inputs = listFiles (folder);

    const auto result = render (arguments);

    EXPECT_EQ (result.exitCode, badInput.exitCode) << result.output;
    EXPECT_TRUE (result.output.startsWith ("quarn-render: ")) << result.output;
    EXPECT_TRUE (result.output.contains (badInput.message)) << result.output;
    EXPECT_EQ (listFiles (folder), inputs) << "files were left behind";
}
