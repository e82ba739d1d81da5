/*
    quarn-play [--jack | --alsa [-d DEVICE]] [options] [FILE.mid]

    Plays the Quarn VST3 bundle live, loaded through the VST3 interfaces by the project's own host
    as quarn-render loads it: from MIDI input through JACK or the ALSA sequencer, or a MIDI file,
    to JACK's ports or an ALSA device. Run with --help for the options, the controller map and the
    exit codes.
*/

#include "AlsaBackend.h"
#include "JackBackend.h"
#include "PlayEngine.h"
#include "PlayOptions.h"
#include "ProgramBank.h"

#include <DefaultBundle.h>
#include <MidiSchedule.h>
#include <PlugInLoading.h>
#include <PluginSettings.h>
#include <PresetFiles.h>
#include <PresetFolders.h>
#include <RenderError.h>

#include <vst3host/HostError.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <semaphore.h>
#include <set>
#include <sys/mman.h>

namespace
{
    sem_t wakeUp;
    volatile std::sig_atomic_t stopSignal = 0, statisticsAsked = 0;

    /** Only async-signal-safe work: a flag and a semaphore post. */
    void onSignal (int signal)
    {
        if (signal == SIGUSR1)
            statisticsAsked = 1;
        else
            stopSignal = signal;

        sem_post (&wakeUp);
    }

    void installSignalHandlers()
    {
        sem_init (&wakeUp, 0, 0);

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);

        // A signal the player was started with ignored stays ignored, as for a job a script
        // started in the background (SIGINT), as a shell's programs do.
        for (const auto signal : { SIGINT, SIGTERM, SIGUSR1 })
        {
            struct sigaction previous {};
            sigaction (signal, nullptr, &previous);

            if (previous.sa_handler != SIG_IGN)
                sigaction (signal, &action, nullptr);
        }

        // A MIDI or audio client that goes away must not end the player through a broken pipe.
        std::signal (SIGPIPE, SIG_IGN);
    }

    /** Waits up to the given time for a signal (or the timeout). */
    void waitForSignal (int milliseconds)
    {
        timespec until {};
        clock_gettime (CLOCK_REALTIME, &until);
        until.tv_nsec += (long) milliseconds * 1000000L;
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;

        while (sem_timedwait (&wakeUp, &until) != 0 && errno == EINTR) {}
    }

    /** Locks the player's memory where the system allows, so that no page of it is paged out
        under the audio thread; says plainly when it may not.
    */
    juce::String lockMemory()
    {
        if (mlockall (MCL_CURRENT | MCL_FUTURE) == 0)
            return "Memory locked: yes";

        return "Memory locked: no (" + juce::String (std::strerror (errno)) + "): allow it with a memlock limit, such as "
               "@audio - memlock unlimited in /etc/security/limits.d/";
    }

    /** An unknown preset name: the message lists the installed names. */
    juce::File findPresetListingNames (const juce::String& preset)
    {
        try
        {
            return findPreset (preset);
        }
        catch (const RenderError& error)
        {
            juce::StringArray names;

            for (const auto& installed : findInstalledPresets())
                names.addIfNotAlreadyThere (installed.name);

            throw RenderError (error.exitCode, juce::String (error.what()) + "\nThe installed presets are: "
                                               + (names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ")));
        }
    }

    /** Whether a JACK server answers; quietly, since without one the player takes ALSA. */
    bool isJackServerRunning()
    {
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
        jack_status_t status {};
        auto* probe = jack_client_open ("quarn-play-probe", JackNoStartServer, &status);

        if (probe != nullptr)
            jack_client_close (probe);

        jack_set_error_function (nullptr);
        jack_set_info_function (nullptr);
        return probe != nullptr;
    }

    juce::String describeStatistics (const AudioBackend& backend, const PlayEngine& engine)
    {
        const auto& meter = backend.getLoadMeter();
        const auto periodMicroseconds = 1.0e6 * backend.getPeriod() / backend.getSampleRate();
        juce::String text;
        text << "xruns " << (juce::int64) backend.getXruns()
             << ", periods " << (juce::int64) engine.getPeriodsRendered();

        if (const auto load = backend.describeLoad(); load.isNotEmpty())
            text << ", " << load;

        text << ", player's CPU per period " << juce::String (meter.getMeanMicroseconds(), 1) << " us mean ("
             << juce::String (100.0 * meter.getMeanMicroseconds() / periodMicroseconds, 1) << " % of the period), "
             << juce::String (meter.getLongestMicroseconds(), 1) << " us longest, of which the plug-in "
             << juce::String (engine.getPlugInMeter().getMeanMicroseconds(), 1) << " us mean";

        if (engine.getEventsDropped() > 0)
            text << ", MIDI events dropped " << (juce::int64) engine.getEventsDropped();

        return text;
    }

    int run (const juce::StringArray& arguments)
    {
        const auto options = parsePlayOptions (arguments);

        if (options.showHelp)
        {
            std::cout << getPlayUsage();
            return 0;
        }

        if (options.showManualPage)
        {
            std::cout << getPlayManualPage();
            return 0;
        }

        if (options.listPresets)
        {
            std::cout << listInstalledPresets();
            return 0;
        }

        // Everything that can be refused is checked before a device or a port is opened.
        const auto presetToLoad = options.preset.isNotEmpty() ? findPresetListingNames (options.preset) : juce::File();
        const auto playingFile = options.midiFile != juce::File();
        std::optional<MidiSchedule> schedule;

        if (playingFile)
            schedule = readMidiSchedule (options.midiFile, options.sampleRate, 4 * 3600.0);

        const auto bundle = options.bundle != juce::File() ? options.bundle : findDefaultBundle();
        std::optional<quarn::vst3host::Module> module;
        std::optional<quarn::vst3host::PluginInstance> plugIn;
        loadQuarn (bundle, "quarn-play", module, plugIn);

        const ProgramBank bank (*plugIn);

        if (options.stateFile != juce::File())
            loadState (*plugIn, options.stateFile);

        if (presetToLoad != juce::File())
            loadPresetFile (*module, *plugIn, presetToLoad);

        auto settings = resolveSettings (*plugIn, options.settings);

        auto useJack = options.backend == PlayOptions::Backend::jack;

        if (options.backend == PlayOptions::Backend::automatic)
            useJack = isJackServerRunning();

        // The engine reads the schedule, which is timed at the backend's rate once that is known.
        std::unique_ptr<PlayEngine> engine;
        std::unique_ptr<AudioBackend> backend;
        const auto makeEngine = [&] { engine = std::make_unique<PlayEngine> (*plugIn, bank, settings, schedule ? &*schedule : nullptr); };
        makeEngine();

        if (useJack)
        {
            backend = std::make_unique<JackBackend> (JackBackend::Options { options.clientName, options.connectOutputs, options.midiSources },
                                                     *engine);

            if (options.sampleRateGiven && backend->getSampleRate() != options.sampleRate)
                std::cerr << "quarn-play: the JACK server runs at " << backend->getSampleRate() << " Hz; --sample-rate is for ALSA" << std::endl;

            if (options.periodGiven && backend->getPeriod() != options.period)
                std::cerr << "quarn-play: the JACK server's period is " << backend->getPeriod() << " frames; --period is for ALSA" << std::endl;
        }
        else
        {
            AlsaBackend::Options alsa;
            alsa.device = options.device;
            alsa.clientName = options.clientName;
            alsa.sampleRate = options.sampleRate;
            alsa.period = options.period;
            alsa.periods = options.periods;
            alsa.useSequencer = ! playingFile;
            alsa.connectHardwareInputs = options.connectHardwareInputs;
            alsa.midiSources = options.midiSources;
            backend = std::make_unique<AlsaBackend> (alsa, *engine);
        }

        if (schedule && backend->getSampleRate() != options.sampleRate)
            *schedule = readMidiSchedule (options.midiFile, backend->getSampleRate(), 4 * 3600.0);

        engine->prepare (backend->getSampleRate(), backend->getPeriod());
        const auto memory = lockMemory();
        backend->start();

        std::cout << backend->describe() << "\n" << memory << std::endl;

        if (playingFile)
            std::cout << "Playing " << options.midiFile.getFullPathName() << std::endl;
        else
            std::cout << "Playing; Ctrl+C ends" << std::endl;

        auto lastProgram = -1;
        auto saidBeyondTheBank = false;
        juce::String goneReason;
        auto exitCode = 0;

        for (;;)
        {
            waitForSignal (50);

            if (engine->getLastProgram() != lastProgram)
            {
                lastProgram = engine->getLastProgram();
                std::cout << "Program " << lastProgram << ": " << bank.getName (lastProgram) << std::endl;
            }

            if (! saidBeyondTheBank && engine->getProgramBeyondTheBank() >= 0)
            {
                saidBeyondTheBank = true;
                std::cout << "Program change " << engine->getProgramBeyondTheBank() << " is beyond the bank's " << bank.size()
                          << " presets (0 to " << bank.size() - 1 << "); ignored, and any other beyond it" << std::endl;
            }

            if (statisticsAsked != 0)
            {
                statisticsAsked = 0;
                std::cout << describeStatistics (*backend, *engine) << std::endl;
            }

            if (backend->hasGoneAway (goneReason))
            {
                std::cerr << "quarn-play: " << goneReason << std::endl;
                exitCode = (int) ExitCode::serverGone;
                break;
            }

            if (engine->hasThePlugInFailed())
            {
                std::cerr << "quarn-play: the plug-in refused to process a period" << std::endl;
                exitCode = (int) ExitCode::renderFailed;
                break;
            }

            if (stopSignal != 0)
            {
                // The notes are released with the next period, which is then heard; a period or
                // two at most, and never longer than a second, should the audio have stalled.
                engine->releaseAllNotes();

                for (int waited = 0; waited < 1000 && ! engine->haveNotesBeenReleased() && ! backend->hasGoneAway (goneReason); waited += 5)
                    waitForSignal (5);

                exitCode = 128 + stopSignal;
                break;
            }

            if (playingFile && engine->isFinished())
                break;
        }

        // The server's load is read while the client is still there.
        const auto statistics = describeStatistics (*backend, *engine);
        backend->stop();
        engine->release();
        std::cout << statistics << std::endl;
        return exitCode;
    }
}

int main (int argc, char* argv[])
{
    installSignalHandlers();

    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const RenderError& error)
    {
        std::cerr << "quarn-play: " << error.what() << std::endl;
        return (int) error.exitCode;
    }
    catch (const quarn::vst3host::HostError& error)
    {
        std::cerr << "quarn-play: the plug-in failed: " << error.what() << std::endl;
        return (int) ExitCode::renderFailed;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-play: " << error.what() << std::endl;
        return (int) ExitCode::renderFailed;
    }
}
