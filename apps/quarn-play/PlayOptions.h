#pragma once

#include <ParameterSetting.h>

#include <juce_core/juce_core.h>

#include <vector>

/** Everything quarn-play's command line asks for. */
struct PlayOptions
{
    enum class Backend
    {
        automatic,   // JACK if a server runs, else ALSA
        jack,
        alsa
    };

    Backend backend = Backend::automatic;
    juce::String clientName = "quarn", device = "default";
    double sampleRate = 48000.0;
    int period = 256, periods = 2;
    bool sampleRateGiven = false, periodGiven = false;
    bool connectOutputs = false, connectHardwareInputs = true;
    juce::StringArray midiSources;
    juce::File midiFile, bundle, stateFile;
    juce::String preset;
    std::vector<ParameterSetting> settings;
    bool showHelp = false, showManualPage = false, listPresets = false;
};

/** Reads the arguments (without the program name); throws RenderError (usage) naming the first
    one that is wrong.
*/
PlayOptions parsePlayOptions (const juce::StringArray& arguments);

/** The --help text. */
juce::String getPlayUsage();

/** The --help text as a manual page (roff), as the Debian package installs it. */
juce::String getPlayManualPage();
