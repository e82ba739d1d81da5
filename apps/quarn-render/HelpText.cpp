#include "HelpText.h"

#include "DefaultBundle.h"
#include "PresetFolders.h"

namespace
{
    struct OptionHelp
    {
        const char* names;     // "-o, --output"
        const char* argument;  // "FILE", or empty for a switch
        const char* text;
    };

    struct ExitCodeHelp
    {
        int code;
        const char* meaning;
    };

    struct ExampleHelp
    {
        const char* what;
        const char* command;
    };

    constexpr const char* synopsis[]
    {
        "quarn-render MIDI-FILE -o OUTPUT.wav|OUTPUT.flac [options]",
        "quarn-render [--preset PRESET] [--set ID=VALUE ...] --save-preset FILE.vstpreset",
        "quarn-render --list-presets"
    };

    constexpr const char* summary = "play a MIDI file through the Quarn synthesiser into a WAV or FLAC file";

    constexpr const char* description[]
    {
        "Plays a Standard MIDI File through the Quarn VST3 plug-in, offline and faster than real time, and streams "
        "the sound into a WAV or FLAC file. Renders the whole tail: to the last note-off plus the tail the plug-in "
        "reports if the sound is exact silence from there on, else until the sound has stayed below -120 dBFS for a "
        "second (that second included), and at most to 60 s after the last note-off. A sound that dies away sooner "
        "ends the render as soon as it has stayed below -120 dBFS for a second.",
       #if JUCE_WINDOWS
        "Outputs appear only when complete: a render that fails leaves no file behind.",
       #else
        "Outputs appear only when complete: a render that fails or is interrupted (Ctrl+C, SIGTERM, SIGHUP) leaves no file behind.",
       #endif
        "MIDI files, states and presets must be files, not FIFOs, devices or folders, of at most 16 MiB each."
    };

    constexpr OptionHelp options[]
    {
        { "-o, --output", "FILE", "the file to write (required): FLAC for a name ending in .flac, else WAV; a WAV file "
                                  "holds at most 4 GB, and a render that could need more is refused" },
        { "--png", "FILE", "also draw both channels' waveforms and a spectrogram as a PNG" },
        { "--bundle", "PATH", "the Quarn.vst3 bundle to load (default: the first found of the bundles listed below); "
                              "it must be the Quarn of this tool's version" },
        { "--sample-rate", "HZ", "8000 to 384000 (default 48000)" },
        { "--block-size", "SAMPLES", "1 to 8192 (default 512)" },
        { "--bits", "16|24|32", "bit depth; 32 is floating point, for WAV only (default 24)" },
        { "--max-seconds", "N", "refuse a MIDI file that plays for longer than N seconds to its last note-off, before "
                                "rendering (default 14400, 4 hours); controller moves after N seconds are left out" },
        { "--state", "FILE", "a saved plug-in state, the bytes a host stores, loaded first; a file the plug-in does not "
                             "take as its state is an error" },
        { "--set", "ID=VALUE", "a parameter value in its own units, applied after --state; repeatable: spread shape "
                               "space dirt attack release tone unison master, such as --set space=0.8 --set unison=64" },
        { "--preset", "PRESET", "a .vstpreset file, or the name of an installed preset, loaded after --state as a host "
                                "loads it; names are looked up in the preset folders listed below, the first found counts" },
        { "--save-preset", "FILE", "also write the settings, after --preset and --set, as a .vstpreset file; without a "
                                   "MIDI file only this is done" },
        { "--preset-name", "NAME", "the saved preset's name (default: FILE's name)" },
        { "--list-presets", "", "list the installed presets: name, instrument category and file" },
        { "-h, --help", "", "show this text" },
        { "--help-man", "", "show this text as a manual page (roff), as installed for man quarn-render" }
    };

    constexpr ExitCodeHelp exitCodes[]
    {
        { 0, "done" },
        { 1, "the plug-in failed while rendering" },
        { 2, "bad command line" },
        { 3, "bad MIDI file, or one longer than --max-seconds" },
        { 4, "bad parameter or state" },
        { 5, "the plug-in does not load: no bundle, not Quarn, or a Quarn of another version" },
        { 6, "an output file cannot be written (or a WAV file could not hold the render)" },
        { 7, "not a Quarn preset, or no such preset" },
       #if ! JUCE_WINDOWS
        { 129, "stopped by SIGHUP (the terminal closed)" },
        { 130, "interrupted by Ctrl+C (SIGINT)" },
        { 143, "stopped by SIGTERM" }
       #endif
    };

    constexpr ExampleHelp examples[]
    {
        { "Render a MIDI file with the factory preset Wide Lead into a FLAC file:",
          "quarn-render song.mid -o song.flac --preset \"Wide Lead\"" },
        { "Render it at 44.1 kHz with more reverb, into a WAV file and a picture:",
          "quarn-render song.mid -o song.wav --png song.png --sample-rate 44100 --set space=0.8" },
        { "Save a preset of your own, based on a factory one:",
          "quarn-render --preset \"Wide Lead\" --set unison=64 --save-preset \"My Lead.vstpreset\"" },
        { "List the presets it finds:",
          "quarn-render --list-presets" }
    };

    constexpr const char* bundlesHeading = "Bundles tried without --bundle, in order (the first found is loaded):";
    constexpr const char* presetFoldersHeading = "Preset folders, in the order they are searched:";

    //==============================================================================
    /** Words laid into lines of at most width characters, each line after the first indented. */
    juce::String wrap (const juce::String& text, int indent, int width)
    {
        juce::StringArray words;
        words.addTokens (text, " ", "");

        juce::String wrapped, line;

        for (const auto& word : words)
        {
            if (line.isNotEmpty() && indent + line.length() + 1 + word.length() > width)
            {
                wrapped << line << "\n" << juce::String::repeatedString (" ", indent);
                line = {};
            }

            line << (line.isEmpty() ? "" : " ") << word;
        }

        return wrapped + line;
    }

    constexpr int textWidth = 92, optionColumn = 24;

    //==============================================================================
    /** Text set literally in roff: backslashes and hyphens escaped, a leading dot or quote kept
        from being read as a request.
    */
    juce::String roff (const juce::String& text)
    {
        auto escaped = text.replace ("\\", "\\e").replace ("-", "\\-");
        return escaped.startsWithChar ('.') || escaped.startsWithChar ('\'') ? "\\&" + escaped : escaped;
    }

    juce::String roffOptionNames (const OptionHelp& option)
    {
        juce::StringArray names;
        names.addTokens (option.names, ",", "");
        names.trim();

        for (auto& name : names)
            name = "\\fB" + roff (name) + "\\fR";

        auto line = names.joinIntoString (", ");

        if (*option.argument != 0)
            line << " \\fI" << roff (option.argument) << "\\fR";

        return line;
    }

    /** A path for the manual page: the user's home folder as ~. */
    juce::String describeForManual (const juce::File& file)
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        return file.isAChildOf (home) ? "~/" + file.getRelativePathFrom (home) : file.getFullPathName();
    }

    /** The default bundles as the manual page names them: without the build tree's, and the one
        beside the tool as a place rather than a path.
    */
    juce::StringArray getBundlePlacesForManual()
    {
        juce::StringArray places;

        for (const auto& bundle : getDefaultBundles())
        {
            if (bundle == getBundleBesideTheTool())
                places.add ("Quarn.vst3 in the folder that holds quarn-render");
            else if (bundle != getBuiltBundle())
                places.add (describeForManual (bundle));
        }

        return places;
    }
}

juce::String getUsage()
{
    juce::String text;

    for (const auto* line : synopsis)
        text << (text.isEmpty() ? "Usage: " : "       ") << line << "\n";

    for (const auto* paragraph : description)
        text << "\n" << wrap (paragraph, 0, textWidth) << "\n";

    text << "\nOptions:\n";

    for (const auto& option : options)
    {
        auto head = juce::String ("  ") + option.names + (*option.argument != 0 ? juce::String (" ") + option.argument : juce::String());
        head = head.length() < optionColumn - 1 ? head.paddedRight (' ', optionColumn) : head + "\n" + juce::String::repeatedString (" ", optionColumn);
        text << head << wrap (option.text, optionColumn, textWidth) << "\n";
    }

    text << "\n" << bundlesHeading << "\n";

    for (const auto& bundle : getDefaultBundles())
        text << "  " << bundle.getFullPathName() << "\n";

    text << "\n" << presetFoldersHeading << "\n";

    for (const auto& folder : getPresetFolders())
        text << "  " << folder.getFullPathName() << "\n";

    text << "\nExamples:\n";

    for (const auto& example : examples)
        text << "  " << example.what << "\n    " << example.command << "\n";

    text << "\nExit status:\n";

    for (const auto& exitCode : exitCodes)
        text << juce::String (exitCode.code).paddedLeft (' ', 5) << "  " << exitCode.meaning << "\n";

    return text;
}

juce::String getManualPage()
{
    juce::String page;
    page << ".TH QUARN\\-RENDER 1 \"\" \"Quarn " << QUARN_VERSION << "\" \"User Commands\"\n"
         << ".nh\n.ad l\n"
         << ".SH NAME\n"
         << "quarn\\-render \\- " << roff (summary) << "\n"
         << ".SH SYNOPSIS\n"
         << ".nf\n";

    for (const auto* line : synopsis)
        page << roff (line) << "\n";

    page << ".fi\n"
         << ".SH DESCRIPTION\n";

    for (const auto* paragraph : description)
        page << ".PP\n" << roff (paragraph) << "\n";

    page << ".SH OPTIONS\n";

    for (const auto& option : options)
        page << ".TP\n" << roffOptionNames (option) << "\n" << roff (option.text) << "\n";

    page << ".SH EXIT STATUS\n";

    for (const auto& exitCode : exitCodes)
        page << ".TP\n.B " << exitCode.code << "\n" << roff (exitCode.meaning) << "\n";

    page << ".SH FILES\n"
         << ".PP\n" << roff (bundlesHeading) << "\n"
         << ".RS\n.nf\n" << roff (getBundlePlacesForManual().joinIntoString ("\n")) << "\n.fi\n.RE\n"
         << ".PP\n" << roff (presetFoldersHeading) << "\n"
         << ".RS\n.nf\n";

    for (const auto& folder : getPresetFolders())
        page << roff (describeForManual (folder)) << "\n";

    page << ".fi\n.RE\n"
         << ".SH EXAMPLES\n";

    for (const auto& example : examples)
        page << ".PP\n" << roff (example.what) << "\n.PP\n.RS\n.nf\n" << roff (example.command) << "\n.fi\n.RE\n";

    return page;
}
