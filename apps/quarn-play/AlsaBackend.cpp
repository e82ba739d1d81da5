#include "AlsaBackend.h"

#include <RenderError.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
    juce::String describeFrames (int frames, double sampleRate)
    {
        return juce::String (frames) + " frames (" + juce::String (1000.0 * frames / sampleRate, 2) + " ms)";
    }

    template <typename Sample>
    void interleave (const float* left, const float* right, int numFrames, Sample* out, double scale)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto value = (double) juce::jlimit (-1.0f, 1.0f, (channel == 0 ? left : right)[i]);
                out[2 * i + channel] = (Sample) std::lrint (juce::jlimit (-scale, scale - 1.0, value * scale));
            }
        }
    }
}

AlsaBackend::AlsaBackend (const Options& optionsToUse, PlayEngine& engineToUse)
    : options (optionsToUse), engine (engineToUse)
{
    const auto fail = [this] (const juce::String& problem, int error)
    {
        if (pcm != nullptr)
            snd_pcm_close (pcm);

        pcm = nullptr;
        throw RenderError (ExitCode::audioDevice, "ALSA device \"" + options.device + "\" " + problem + ": " + snd_strerror (error)
                                                  + " (aplay -L lists the devices)");
    };

    if (const auto error = snd_pcm_open (&pcm, options.device.toRawUTF8(), SND_PCM_STREAM_PLAYBACK, 0); error < 0)
        fail ("cannot be opened", error);

    snd_pcm_hw_params_t* hardware = nullptr;
    snd_pcm_hw_params_alloca (&hardware);
    snd_pcm_hw_params_any (pcm, hardware);

    if (const auto error = snd_pcm_hw_params_set_access (pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED); error < 0)
        fail ("cannot take interleaved samples", error);

    // Floating point where the device takes it, so that the plug-in's samples reach it unchanged.
    auto formatError = -EINVAL;

    for (const auto candidate : { SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE })
    {
        if (snd_pcm_hw_params_test_format (pcm, hardware, candidate) == 0)
        {
            format = candidate;
            formatError = snd_pcm_hw_params_set_format (pcm, hardware, candidate);
            break;
        }
    }

    if (formatError < 0)
        fail ("takes none of the sample formats FLOAT_LE, S32_LE and S16_LE", formatError);

    if (const auto error = snd_pcm_hw_params_set_channels (pcm, hardware, 2); error < 0)
        fail ("cannot play two channels", error);

    auto rate = (unsigned int) options.sampleRate;

    if (const auto error = snd_pcm_hw_params_set_rate_near (pcm, hardware, &rate, nullptr); error < 0)
        fail ("cannot play at " + juce::String ((int) options.sampleRate) + " Hz", error);

    auto periodFrames = (snd_pcm_uframes_t) options.period;
    snd_pcm_hw_params_set_period_size_near (pcm, hardware, &periodFrames, nullptr);
    auto periods = (unsigned int) options.periods;
    snd_pcm_hw_params_set_periods_near (pcm, hardware, &periods, nullptr);

    if (const auto error = snd_pcm_hw_params (pcm, hardware); error < 0)
        fail ("cannot play at " + juce::String ((int) options.sampleRate) + " Hz in periods of " + juce::String (options.period) + " frames", error);

    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_period_size (hardware, &periodFrames, nullptr);
    snd_pcm_hw_params_get_buffer_size (hardware, &buffer);
    sampleRate = rate;
    period = (int) periodFrames;
    bufferSize = (int) buffer;

    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca (&software);
    snd_pcm_sw_params_current (pcm, software);
    snd_pcm_sw_params_set_start_threshold (pcm, software, buffer);
    snd_pcm_sw_params_set_avail_min (pcm, software, periodFrames);

    if (const auto error = snd_pcm_sw_params (pcm, software); error < 0)
        fail ("refused its start settings", error);

    left.resize ((size_t) period);
    right.resize ((size_t) period);
    interleaved.resize (2 * (size_t) period);
    interleavedInt.resize (2 * (size_t) period);
    interleavedShort.resize (2 * (size_t) period);

    if (options.useSequencer)
    {
        try
        {
            openSequencer();
        }
        catch (...)
        {
            if (sequencer != nullptr)
                snd_seq_close (sequencer);

            sequencer = nullptr;
            snd_pcm_close (pcm);
            pcm = nullptr;
            throw;
        }
    }
}

AlsaBackend::~AlsaBackend()
{
    stop();
}

void AlsaBackend::openSequencer()
{
    if (const auto error = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK); error < 0)
    {
        sequencer = nullptr;
        throw RenderError (ExitCode::audioDevice, "The ALSA sequencer cannot be opened for MIDI input: " + juce::String (snd_strerror (error))
                                                  + (juce::File ("/dev/snd/seq").exists() ? juce::String()
                                                                                          : juce::String (" (there is no /dev/snd/seq: load the kernel module snd-seq)"))
                                                  + "; to play a MIDI file, give it: quarn-play --alsa FILE.mid");
    }

    snd_seq_set_client_name (sequencer, options.clientName.toRawUTF8());
    sequencerPort = snd_seq_create_simple_port (sequencer, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (sequencerPort < 0)
        throw RenderError (ExitCode::audioDevice, "The ALSA sequencer refused the player's port: " + juce::String (snd_strerror (sequencerPort)));

    const auto self = snd_seq_client_id (sequencer);

    if (options.connectHardwareInputs)
    {
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca (&client);
        snd_seq_port_info_alloca (&port);
        snd_seq_client_info_set_client (client, -1);

        while (snd_seq_query_next_client (sequencer, client) >= 0)
        {
            const auto id = snd_seq_client_info_get_client (client);

            if (id == self || id == SND_SEQ_CLIENT_SYSTEM)
                continue;

            snd_seq_port_info_set_client (port, id);
            snd_seq_port_info_set_port (port, -1);

            while (snd_seq_query_next_port (sequencer, port) >= 0)
            {
                constexpr auto readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

                if ((snd_seq_port_info_get_capability (port) & readable) == readable
                    && (snd_seq_port_info_get_type (port) & SND_SEQ_PORT_TYPE_HARDWARE) != 0
                    && snd_seq_connect_from (sequencer, sequencerPort, id, snd_seq_port_info_get_port (port)) >= 0)
                    subscribed.add (juce::String (snd_seq_port_info_get_name (port)) + " (" + juce::String (id) + ":"
                                    + juce::String (snd_seq_port_info_get_port (port)) + ")");
            }
        }
    }

    for (const auto& source : options.midiSources)
    {
        snd_seq_addr_t address {};

        if (snd_seq_parse_address (sequencer, &address, source.toRawUTF8()) < 0
            || snd_seq_connect_from (sequencer, sequencerPort, address.client, address.port) < 0)
            throw RenderError (ExitCode::audioDevice, "No ALSA sequencer port \"" + source + "\" to take MIDI from (aconnect -l lists them)");

        subscribed.add (source);
    }

    sequencerNote = "sequencer client " + options.clientName + " (" + juce::String (self) + ":" + juce::String (sequencerPort) + ")"
                  + (subscribed.isEmpty() ? juce::String (", no inputs subscribed yet (aconnect SOURCE " + juce::String (self) + ":"
                                                          + juce::String (sequencerPort) + ")")
                                          : ", from " + subscribed.joinIntoString (", "));
}

void AlsaBackend::start()
{
    if (pipe (wakePipe) != 0)
        throw RenderError (ExitCode::audioDevice, "Cannot make a pipe: " + juce::String (std::strerror (errno)));

    running.store (true);
    audioThread = std::thread ([this] { runAudio(); });

    // Real-time priority where the system allows it (root, or a user with an rtprio limit).
    sched_param priority {};
    priority.sched_priority = 70;
    const auto error = pthread_setschedparam (audioThread.native_handle(), SCHED_FIFO, &priority);
    schedulingNote = error == 0 ? juce::String ("yes, SCHED_FIFO priority 70")
                                : "no (" + juce::String (std::strerror (error)) + "): allow it with an rtprio limit, such as "
                                  "membership of the audio group with @audio - rtprio 95 in /etc/security/limits.d/";

    if (sequencer != nullptr)
        sequencerThread = std::thread ([this] { runSequencer(); });
}

void AlsaBackend::stop()
{
    if (running.exchange (false))
    {
        if (wakePipe[1] >= 0)
            (void) ! write (wakePipe[1], "x", 1);

        if (sequencerThread.joinable())
            sequencerThread.join();

        if (audioThread.joinable())
            audioThread.join();
    }

    for (auto& end : wakePipe)
    {
        if (end >= 0)
            close (end);

        end = -1;
    }

    if (pcm != nullptr)
    {
        snd_pcm_drop (pcm);
        snd_pcm_close (pcm);
        pcm = nullptr;
    }

    if (sequencer != nullptr)
    {
        snd_seq_close (sequencer);
        sequencer = nullptr;
    }
}

juce::String AlsaBackend::describe() const
{
    auto text = "ALSA device \"" + options.device + "\" (" + snd_pcm_format_name (format) + "): " + juce::String ((int) sampleRate)
              + " Hz, period " + describeFrames (period, sampleRate) + ", buffer " + juce::String (bufferSize / juce::jmax (1, period))
              + " periods, latency " + describeFrames (bufferSize, sampleRate);

    text << "\nMIDI input: " << (sequencer != nullptr ? sequencerNote : juce::String ("none (playing a file)"));
    text << "\nReal-time scheduling: " << schedulingNote;
    return text;
}

juce::String AlsaBackend::describeLoad() const
{
    const auto dropped = midi.getDropped();
    return dropped > 0 ? "sequencer messages dropped " + juce::String (dropped) : juce::String();
}

bool AlsaBackend::hasGoneAway (juce::String& reason) const
{
    if (! gone.load())
        return false;

    reason = "ALSA device \"" + options.device + "\" stopped playing: " + juce::String (goneReason);
    return true;
}

//==============================================================================
void AlsaBackend::runAudio()
{
    while (running.load())
    {
        const auto started = LoadMeter::now();

        engine.beginBlock (period);
        midi.popAll ([this] (const MidiQueue::Message& message) { engine.addMidi (0, message.bytes, message.size); });
        engine.render (left.data(), right.data(), period);
        meter.add (LoadMeter::now() - started);

        if (! writePeriod())
            break;

        // A MIDI file ends where its render would: the device plays out what it holds.
        if (engine.isFinished())
        {
            snd_pcm_drain (pcm);
            break;
        }
    }
}

bool AlsaBackend::writePeriod()
{
    const void* data = interleaved.data();
    size_t frameBytes = 2 * sizeof (float);

    if (format == SND_PCM_FORMAT_FLOAT_LE)
    {
        for (int i = 0; i < period; ++i)
        {
            interleaved[(size_t) (2 * i)] = left[(size_t) i];
            interleaved[(size_t) (2 * i + 1)] = right[(size_t) i];
        }
    }
    else if (format == SND_PCM_FORMAT_S32_LE)
    {
        interleave (left.data(), right.data(), period, interleavedInt.data(), 2147483648.0);
        data = interleavedInt.data();
        frameBytes = 2 * sizeof (std::int32_t);
    }
    else
    {
        interleave (left.data(), right.data(), period, interleavedShort.data(), 32768.0);
        data = interleavedShort.data();
        frameBytes = 2 * sizeof (std::int16_t);
    }

    auto remaining = (snd_pcm_uframes_t) period;
    auto* bytes = static_cast<const std::uint8_t*> (data);

    while (remaining > 0 && running.load())
    {
        const auto written = snd_pcm_writei (pcm, bytes, remaining);

        if (written >= 0)
        {
            remaining -= (snd_pcm_uframes_t) written;
            bytes += (size_t) written * frameBytes;
            continue;
        }

        if (written == -EAGAIN)
            continue;

        // An underrun: counted, and the device started again.
        if (written == -EPIPE)
            xruns.fetch_add (1);

        if (snd_pcm_recover (pcm, (int) written, 1) < 0)
        {
            std::strncpy (goneReason, snd_strerror ((int) written), sizeof (goneReason) - 1);
            gone.store (true);
            return false;
        }
    }

    return true;
}

void AlsaBackend::runSequencer()
{
    const auto numDescriptors = snd_seq_poll_descriptors_count (sequencer, POLLIN);
    std::vector<pollfd> descriptors ((size_t) numDescriptors + 1);
    snd_seq_poll_descriptors (sequencer, descriptors.data(), (unsigned int) numDescriptors, POLLIN);
    descriptors.back() = { wakePipe[0], POLLIN, 0 };

    while (running.load())
    {
        if (poll (descriptors.data(), (nfds_t) descriptors.size(), -1) < 0 && errno != EINTR)
            break;

        if (descriptors.back().revents != 0)
            break;

        snd_seq_event_t* event = nullptr;

        while (snd_seq_event_input (sequencer, &event) >= 0 && event != nullptr)
        {
            MidiQueue::Message message;
            const auto& note = event->data.note;
            const auto& control = event->data.control;

            switch (event->type)
            {
                case SND_SEQ_EVENT_NOTEON:     message = { { (std::uint8_t) (0x90 | (note.channel & 15)), note.note, note.velocity }, 3 }; break;
                case SND_SEQ_EVENT_NOTEOFF:    message = { { (std::uint8_t) (0x80 | (note.channel & 15)), note.note, note.velocity }, 3 }; break;
                case SND_SEQ_EVENT_CONTROLLER: message = { { (std::uint8_t) (0xb0 | (control.channel & 15)), (std::uint8_t) (control.param & 127),
                                                             (std::uint8_t) (control.value & 127) }, 3 }; break;
                case SND_SEQ_EVENT_PGMCHANGE:  message = { { (std::uint8_t) (0xc0 | (control.channel & 15)), (std::uint8_t) (control.value & 127), 0 }, 2 }; break;
                default: break;
            }

            if (message.size > 0)
                midi.push (message);

            if (snd_seq_event_input_pending (sequencer, 0) <= 0)
                break;
        }
    }
}
