#pragma once

#include <juce_core/juce_core.h>

/** Walks a tool's command line one argument at a time, reading "--option=value" as
    "--option value".
*/
class CommandLineArguments
{
public:
    /** `tool` is the program's name, for the pointer to its help in a usage error. */
    CommandLineArguments (const juce::StringArray& arguments, const juce::String& tool);

    /** Steps to the next argument; false after the last. */
    bool next();

    /** The argument, without the "=value" of "--option=value". */
    const juce::String& option() const noexcept  { return currentOption; }

    /** The option's value: the text after its "=", else the next argument, which the walk then
        passes over. With neither, throws RenderError (usage) naming the option.
    */
    juce::String takeValue();

private:
    const juce::StringArray& arguments;
    const juce::String tool;
    juce::String currentOption, inlineValue;
    bool hasInlineValue = false;
    int index = -1;
};

/** A path given on the command line, relative to the working folder. */
juce::File fileFromCommandLine (const juce::String& path);
