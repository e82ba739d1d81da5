#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

/** quarn-render's and quarn-play's exit status: which kind of problem stopped it. The last three
    are quarn-play's alone.
*/
enum class ExitCode
{
    success      = 0,
    renderFailed = 1,
    usage        = 2,
    midiFile     = 3,
    parameters   = 4,
    plugIn       = 5,
    output       = 6,
    presetFile   = 7,
    noJackServer = 8,
    audioDevice  = 9,
    serverGone   = 10
};

/** A problem that stops a render, with the message for the user and the exit status to give. */
class RenderError  : public std::runtime_error
{
public:
    RenderError (ExitCode code, const juce::String& message)
        : std::runtime_error (message.toStdString()), exitCode (code)
    {
    }

    const ExitCode exitCode;
};
