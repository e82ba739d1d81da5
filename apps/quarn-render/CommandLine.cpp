#include "CommandLine.h"

#include "CommandLineArguments.h"
#include "NumberText.h"
#include "RenderError.h"

#include <cmath>

namespace
{
    constexpr int maxBlockSize = 8192;
    constexpr double longestMaxSeconds = 1.0e7;

    [[noreturn]] void fail (const juce::String& message)
    {
        throw RenderError (ExitCode::usage, message + " (see quarn-render --help)");
    }

    int parseBlockSize (const juce::String& text)
    {
        const auto value = parseNumber (text);

        if (! value || *value != std::floor (*value) || *value < 1.0 || *value > (double) maxBlockSize)
            fail ("--block-size must be a whole number of samples from 1 to 8192, not \"" + text + "\"");

        return (int) *value;
    }

    int parseBitDepth (const juce::String& text)
    {
        for (const auto bits : { 16, 24, 32 })
            if (text == juce::String (bits))
                return bits;

        fail ("--bits must be 16, 24 or 32, not \"" + text + "\"");
    }

    double parseMaxSeconds (const juce::String& text)
    {
        const auto value = parseNumber (text);

        if (! value || *value <= 0.0 || *value > longestMaxSeconds)
            fail ("--max-seconds must be a number of seconds above 0, up to 10000000, not \"" + text + "\"");

        return *value;
    }
}

RenderOptions parseCommandLine (const juce::StringArray& arguments)
{
    RenderOptions options;

    for (CommandLineArguments walk (arguments, "quarn-render"); walk.next();)
    {
        const auto& option = walk.option();
        const auto takeValue = [&] { return walk.takeValue(); };

        if (option == "-h" || option == "--help")                 options.showHelp = true;
        else if (option == "--help-man")                          options.showManualPage = true;
        else if (option == "-o" || option == "--output")          options.outputFile = fileFromCommandLine (takeValue());
        else if (option == "--png")                               options.pictureFile = fileFromCommandLine (takeValue());
        else if (option == "--bundle")                            options.bundle = fileFromCommandLine (takeValue());
        else if (option == "--state")                             options.stateFile = fileFromCommandLine (takeValue());
        else if (option == "--sample-rate")                       options.sampleRate = parseSampleRate (takeValue(), "quarn-render");
        else if (option == "--block-size")                        options.blockSize = parseBlockSize (takeValue());
        else if (option == "--bits")                              options.bitDepth = parseBitDepth (takeValue());
        else if (option == "--max-seconds")                       options.maxSeconds = parseMaxSeconds (takeValue());
        else if (option == "--set")                               options.settings.push_back (parseSetting (takeValue(), "quarn-render"));
        else if (option == "--preset")                            options.preset = takeValue();
        else if (option == "--save-preset")                       options.savePresetFile = fileFromCommandLine (takeValue());
        else if (option == "--preset-name")                       options.presetName = takeValue();
        else if (option == "--list-presets")                      options.listPresets = true;
        else if (option.startsWith ("-") && option.length() > 1)  fail ("Unknown option " + option);
        else if (options.midiFile != juce::File())                fail ("Only one MIDI file can be rendered at a time, but \"" + option + "\" is a second one");
        else                                                      options.midiFile = fileFromCommandLine (option);
    }

    if (options.showHelp || options.showManualPage || options.listPresets)
        return options;

    if (options.presetName.isNotEmpty() && options.savePresetFile == juce::File())
        fail ("--preset-name names the preset that --save-preset writes, but there is no --save-preset");

    // Without a MIDI file the tool only saves a preset, and has no sound to write.
    if (options.midiFile == juce::File()
        && (options.savePresetFile == juce::File() || options.outputFile != juce::File() || options.pictureFile != juce::File()))
        fail ("No MIDI file given");

    if (options.midiFile != juce::File() && options.outputFile == juce::File())
        fail ("No output file given (-o FILE.wav or FILE.flac)");

    if (options.pictureFile == options.outputFile && options.outputFile != juce::File())
        fail ("The picture and the sound file cannot be the same file");

    if (options.savePresetFile != juce::File()
        && (options.savePresetFile == options.outputFile || options.savePresetFile == options.pictureFile))
        fail ("The preset cannot be written to the same file as the sound file or the picture");

    return options;
}
