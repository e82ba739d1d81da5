#include "PlayOptions.h"

#include "PlayEngine.h"

#include <CommandLineArguments.h>
#include <NumberText.h>
#include <RenderError.h>

#include <cmath>

namespace
{
    [[noreturn]] void fail (const juce::String& message)
    {
        throw RenderError (ExitCode::usage, message + " (see quarn-play --help)");
    }

    int parseWholeNumber (const juce::String& option, const juce::String& text, int low, int high)
    {
        const auto value = parseNumber (text);

        if (! value || *value != std::floor (*value) || *value < low || *value > high)
            fail (option + " must be a whole number from " + juce::String (low) + " to " + juce::String (high) + ", not \"" + text + "\"");

        return (int) *value;
    }
}

PlayOptions parsePlayOptions (const juce::StringArray& arguments)
{
    PlayOptions options;

    for (CommandLineArguments walk (arguments, "quarn-play"); walk.next();)
    {
        const auto& option = walk.option();
        const auto takeValue = [&] { return walk.takeValue(); };

        if (option == "-h" || option == "--help")                 options.showHelp = true;
        else if (option == "--help-man")                          options.showManualPage = true;
        else if (option == "--list-presets")                      options.listPresets = true;
        else if (option == "--jack")                              options.backend = PlayOptions::Backend::jack;
        else if (option == "--alsa")                              options.backend = PlayOptions::Backend::alsa;
        else if (option == "--name")                              options.clientName = takeValue();
        else if (option == "-d" || option == "--device")          options.device = takeValue();
        else if (option == "--sample-rate")                       { options.sampleRate = parseSampleRate (takeValue(), "quarn-play"); options.sampleRateGiven = true; }
        else if (option == "--period")                            { options.period = parseWholeNumber (option, takeValue(), 16, 8192); options.periodGiven = true; }
        else if (option == "--periods")                           options.periods = parseWholeNumber (option, takeValue(), 2, 16);
        else if (option == "--connect")                           options.connectOutputs = true;
        else if (option == "--midi-in")                           options.midiSources.add (takeValue());
        else if (option == "--no-auto-connect")                   options.connectHardwareInputs = false;
        else if (option == "--bundle")                            options.bundle = fileFromCommandLine (takeValue());
        else if (option == "--state")                             options.stateFile = fileFromCommandLine (takeValue());
        else if (option == "--preset")                            options.preset = takeValue();
        else if (option == "--set")                               options.settings.push_back (parseSetting (takeValue(), "quarn-play"));
        else if (option.startsWith ("-") && option.length() > 1)  fail ("Unknown option " + option);
        else if (options.midiFile != juce::File())                fail ("Only one MIDI file can be played at a time, but \"" + option + "\" is a second one");
        else                                                      options.midiFile = fileFromCommandLine (option);
    }

    if (options.clientName.isEmpty())
        fail ("--name needs a name");

    if (options.backend == PlayOptions::Backend::jack && options.device != "default")
        fail ("-d names an ALSA device, but --jack plays through the JACK server");

    return options;
}

juce::String getPlayUsage()
{
    juce::String text;
    text << "quarn-play: play the Quarn synthesiser live, through JACK or ALSA, from MIDI input or a MIDI file\n"
            "\n"
            "Usage:\n"
            "  quarn-play [--jack [--name NAME] | --alsa [-d DEVICE]] [options] [FILE.mid]\n"
            "  quarn-play --list-presets\n"
            "\n"
            "Without FILE.mid it plays what comes in on its MIDI input until Ctrl+C (SIGINT) or SIGTERM; with\n"
            "it, it plays the file once, to the end of its tail, and exits. SIGUSR1 prints the xruns and the load.\n"
            "\n"
            "Options:\n"
            "  --jack              a JACK client (also PipeWire's JACK): ports out_left, out_right and midi_in\n"
            "  --alsa              an ALSA PCM device, MIDI from the ALSA sequencer\n"
            "                      (default: JACK if a server runs, else ALSA)\n"
            "  --name NAME         the JACK client's and the sequencer client's name (default quarn)\n"
            "  -d, --device DEV    the ALSA PCM device, such as hw:1 or plughw:1,0 (default \"default\")\n"
            "  --sample-rate HZ    ALSA: 8000 to 384000 (default 48000); JACK: the server's rate is used\n"
            "  --period FRAMES     ALSA: 16 to 8192 (default 256); JACK: the server's period is used\n"
            "  --periods N         ALSA: periods in the device's buffer, 2 to 16 (default 2)\n"
            "  --connect           JACK: connect the outputs to the system's playback ports\n"
            "  --midi-in PORT      take MIDI from PORT, repeatable: a JACK port name or pattern (such as\n"
            "                      \"system:midi_capture_1\"), or an ALSA sequencer address (20:0, or a client's name)\n"
            "  --no-auto-connect   ALSA: do not subscribe to every hardware MIDI input\n"
            "  --bundle PATH       the Quarn.vst3 bundle to load (default: the first found of those below)\n"
            "  --state FILE        a saved plug-in state, loaded first\n"
            "  --preset PRESET     a .vstpreset file, or the name of an installed preset, loaded after --state\n"
            "  --set ID=VALUE      a parameter in its own units, after --preset; repeatable: spread shape space\n"
            "                      dirt attack release tone unison master, such as --set space=0.8\n"
            "  --list-presets      list the installed presets: name, instrument category and file\n"
            "  -h, --help          show this text\n"
            "  --help-man          show this text as a manual page (roff), as installed for man quarn-play\n"
            "\n"
            "MIDI: notes on every channel; program change N selects the factory bank's preset N, in the order\n"
            "the README lists them (0 Init, 1 Wide Lead, ... 17 Detuned Swarm); the controllers move:\n";

    for (const auto& assignment : PlayEngine::getControllerMap())
        text << "  CC " << juce::String (assignment.controller).paddedLeft (' ', 3) << " (" << assignment.controllerName << ") -> "
             << ProgramBank::getParameterIds()[(size_t) assignment.parameter] << "\n";

    text << "  CC 120 and CC 123 release every note; controllers go from the parameter's lowest (0) to its highest (127)\n"
            "\n"
            "Exit codes:\n"
            "  0 done   1 the plug-in failed   2 usage   3 MIDI file   4 --state or --set   5 plug-in bundle\n"
            "  7 preset   8 no JACK server   9 audio or MIDI device   10 the JACK server or the device went away\n"
            "  130 SIGINT   143 SIGTERM\n"
            "\n"
            "Bundles tried without --bundle, in order: Quarn.vst3 beside quarn-play, the one built with it (when it\n"
            "runs from its build tree), ~/.vst3/Quarn.vst3, /usr/lib/vst3/Quarn.vst3, /usr/local/lib/vst3/Quarn.vst3\n"
            "Preset folders, in order: ~/.vst3/presets/Osterin/Quarn, /usr/share/vst3/presets/Osterin/Quarn,\n"
            "/usr/local/share/vst3/presets/Osterin/Quarn\n";

    return text;
}

juce::String getPlayManualPage()
{
    // The usage text as it is, set verbatim: roff's escape character and its control lines escaped.
    juce::StringArray lines;
    lines.addLines (getPlayUsage().fromFirstOccurrenceOf ("\n\n", false, false));

    juce::String page;
    page << ".TH QUARN\\-PLAY 1 \"\" \"Quarn " << QUARN_VERSION << "\" \"User Commands\"\n"
         << ".nh\n.ad l\n"
         << ".SH NAME\n"
         << "quarn\\-play \\- play the Quarn synthesiser live, through JACK or ALSA, from MIDI input or a MIDI file\n"
         << ".SH DESCRIPTION\n"
         << ".nf\n";

    for (const auto& line : lines)
    {
        const auto escaped = line.replace ("\\", "\\e").replace ("-", "\\-");
        page << (escaped.startsWith (".") || escaped.startsWith ("'") ? "\\&" : "") << escaped << "\n";
    }

    page << ".fi\n"
         << ".SH SEE ALSO\n"
         << ".BR quarn\\-render (1),\n"
         << ".BR jackd (1),\n"
         << ".BR aconnect (1)\n";
    return page;
}
