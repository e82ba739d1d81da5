#include "CommandLineArguments.h"

#include "RenderError.h"

CommandLineArguments::CommandLineArguments (const juce::StringArray& argumentsToWalk, const juce::String& toolName)
    : arguments (argumentsToWalk), tool (toolName)
{
}

bool CommandLineArguments::next()
{
    if (++index >= arguments.size())
        return false;

    currentOption = arguments[index];
    hasInlineValue = currentOption.startsWith ("--") && currentOption.containsChar ('=');

    if (hasInlineValue)
    {
        inlineValue = currentOption.fromFirstOccurrenceOf ("=", false, false);
        currentOption = currentOption.upToFirstOccurrenceOf ("=", false, false);
    }

    return true;
}

juce::String CommandLineArguments::takeValue()
{
    if (hasInlineValue)
        return inlineValue;

    if (index + 1 >= arguments.size() || arguments[index + 1].isEmpty())
        throw RenderError (ExitCode::usage, currentOption + " needs a value (see " + tool + " --help)");

    return arguments[++index];
}

juce::File fileFromCommandLine (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
