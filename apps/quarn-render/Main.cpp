/*
    quarn-render MIDI-FILE -o OUTPUT.wav|OUTPUT.flac [--png PICTURE.png] [options]

    Plays a Standard MIDI File through the built Quarn VST3 bundle, loaded through the VST3
    interfaces by the project's own host, and streams the sound into a WAV or FLAC file and, if
    asked, draws a picture of it. Run with --help for the options and exit codes.
*/

#include "AudioFileOutput.h"
#include "CommandLine.h"
#include "DefaultBundle.h"
#include "HelpText.h"
#include "Interruption.h"
#include "MidiSchedule.h"
#include "PendingFile.h"
#include "Picture.h"
#include "PlugInLoading.h"
#include "PluginSettings.h"
#include "PresetFiles.h"
#include "PresetFolders.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "Renderer.h"
#include "Summary.h"

#include <vst3host/HostError.h>

#include <juce_events/juce_events.h>

#include <iostream>
#include <optional>

namespace
{
    int run (const juce::StringArray& arguments)
    {
        const auto options = parseCommandLine (arguments);

        if (options.showHelp)
        {
            std::cout << getUsage();
            return 0;
        }

        if (options.showManualPage)
        {
            std::cout << getManualPage();
            return 0;
        }

        if (options.listPresets)
        {
            std::cout << listInstalledPresets();
            return 0;
        }

        // Fonts for the picture come through JUCE's typeface singletons, torn down by this on exit.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;

        // Without a MIDI file only a preset is saved.
        const auto rendering = options.midiFile != juce::File();
        std::optional<PendingFile> soundFile, pictureFile, presetFile;

        if (rendering)
        {
            AudioFileOutput::checkFormat (options.outputFile, options.bitDepth);
            soundFile.emplace (options.outputFile);
        }

        if (options.pictureFile != juce::File())
            pictureFile.emplace (options.pictureFile);

        if (options.savePresetFile != juce::File())
            presetFile.emplace (options.savePresetFile);

        const auto presetToLoad = options.preset.isNotEmpty() ? findPreset (options.preset) : juce::File();
        const auto schedule = rendering ? readMidiSchedule (options.midiFile, options.sampleRate, options.maxSeconds) : MidiSchedule();
        const auto bundle = options.bundle != juce::File() ? options.bundle : findDefaultBundle();

        std::optional<quarn::vst3host::Module> module;
        std::optional<quarn::vst3host::PluginInstance> plugIn;
        loadQuarn (bundle, "quarn-render", module, plugIn);

        if (options.stateFile != juce::File())
            loadState (*plugIn, options.stateFile);

        if (presetToLoad != juce::File())
            loadPresetFile (*module, *plugIn, presetToLoad);

        const auto settings = resolveSettings (*plugIn, options.settings);

        if (presetFile)
        {
            const auto name = options.presetName.isNotEmpty() ? options.presetName : options.savePresetFile.getFileNameWithoutExtension();
            savePresetFile (*module, *plugIn, settings, *presetFile, name);
        }

        if (! rendering)
        {
            presetFile->commit();
            std::cout << "Wrote " << presetFile->getTarget().getFullPathName() << std::endl;
            return 0;
        }

        AudioFileOutput sound (*soundFile, options.sampleRate, options.bitDepth, getLongestRender (schedule, options.sampleRate));
        std::optional<PictureSummary> pictureSummary;

        if (pictureFile)
            pictureSummary.emplace (options.sampleRate, getSpectrogramRows());

        const auto startTime = juce::Time::getMillisecondCounterHiRes();
        RenderLevels levels;

        {
            ProgressBar progressBar (options.sampleRate);
            render (*plugIn, schedule, settings, { options.sampleRate, options.blockSize },
                    [&] (juce::int64 rendered, juce::int64 planned) { progressBar.update (rendered, planned); },
                    [&] (const float* left, const float* right, int numSamples)
                    {
                        sound.write (left, right, numSamples);
                        levels.add (left, right, numSamples);

                        if (pictureSummary)
                            pictureSummary->add (left, right, numSamples);
                    });
        }

        sound.finish();
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

        if (pictureFile)
        {
            pictureSummary->finish();
            writePng (*pictureFile, drawPicture (*pictureSummary, options.midiFile.getFileName() + " played by Quarn"));
        }

        // The files appear together, after everything has been written.
        soundFile->commit();
        juce::String written = soundFile->getTarget().getFullPathName();

        for (const auto* other : { &pictureFile, &presetFile })
        {
            if (*other)
            {
                (*other)->commit();
                written << " and " << (*other)->getTarget().getFullPathName();
            }
        }

        std::cout << "Wrote " << written << ": " << summarise (levels, options.sampleRate, wallSeconds) << std::endl;
        return 0;
    }
}

int main (int argc, char* argv[])
{
    removeFilesOnInterruption();

    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const RenderError& error)
    {
        std::cerr << "quarn-render: " << error.what() << std::endl;
        return (int) error.exitCode;
    }
    catch (const quarn::vst3host::HostError& error)
    {
        std::cerr << "quarn-render: the plug-in failed: " << error.what() << std::endl;
        return (int) ExitCode::renderFailed;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-render: " << error.what() << std::endl;
        return (int) ExitCode::renderFailed;
    }
}
