#include "JackBackend.h"

#include <RenderError.h>

#include <jack/midiport.h>

#include <cstring>

namespace
{
    juce::String describeFrames (int frames, double sampleRate)
    {
        return juce::String (frames) + " frames (" + juce::String (1000.0 * frames / sampleRate, 2) + " ms)";
    }

    juce::String getServerName()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
        return name.isEmpty() ? juce::String ("the default JACK server") : "JACK server \"" + name + "\"";
    }
}

JackBackend::JackBackend (const Options& optionsToUse, PlayEngine& engineToUse)
    : options (optionsToUse), engine (engineToUse)
{
    jack_status_t status {};
    client = jack_client_open (options.clientName.toRawUTF8(), JackNoStartServer, &status);

    if (client == nullptr)
    {
        if ((status & JackServerFailed) != 0)
            throw RenderError (ExitCode::noJackServer,
                               "Cannot connect to " + getServerName() + ": no server is running. Start one first, such as\n"
                               "    jackd -d alsa -d hw:0 -r 48000 -p 128\n"
                               "(or with QjackCtl; on a desktop with PipeWire, its JACK server is already there: run\n"
                               "    pw-jack quarn-play ...\n"
                               "where the JACK library is not PipeWire's), or play through ALSA with --alsa");

        throw RenderError (ExitCode::audioDevice, getServerName() + " refused the client \"" + options.clientName
                                                  + "\" (JACK status 0x" + juce::String::toHexString ((int) status) + ")");
    }

    sampleRate = (double) jack_get_sample_rate (client);
    period = (int) jack_get_buffer_size (client);

    outputs[0] = jack_port_register (client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
    outputs[1] = jack_port_register (client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
    midiInput = jack_port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);

    if (outputs[0] == nullptr || outputs[1] == nullptr || midiInput == nullptr)
    {
        jack_client_close (client);
        throw RenderError (ExitCode::audioDevice, getServerName() + " refused the player's ports");
    }

    jack_set_process_callback (client, process, this);
    jack_set_xrun_callback (client, xrun, this);
    jack_on_info_shutdown (client, shutDown, this);
}

JackBackend::~JackBackend()
{
    stop();
}

void JackBackend::start()
{
    if (jack_activate (client) != 0)
        throw RenderError (ExitCode::audioDevice, getServerName() + " did not start the client");

    active = true;
    const juce::String name (jack_get_client_name (client));
    juce::StringArray made;

    if (options.connectOutputs)
    {
        if (const auto** playback = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput))
        {
            for (int channel = 0; channel < 2 && playback[channel] != nullptr; ++channel)
                if (jack_connect (client, jack_port_name (outputs[channel]), playback[channel]) == 0)
                    made.add (juce::String (jack_port_name (outputs[channel])) + " -> " + playback[channel]);

            jack_free (playback);
        }

        if (made.isEmpty())
            std::fprintf (stderr, "quarn-play: the JACK server has no playback ports to connect to\n");
    }

    for (const auto& source : options.midiSources)
    {
        auto found = false;

        if (const auto** ports = jack_get_ports (client, source.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput))
        {
            for (auto** port = ports; *port != nullptr; ++port)
            {
                if (jack_connect (client, *port, jack_port_name (midiInput)) == 0)
                {
                    made.add (juce::String (*port) + " -> " + jack_port_name (midiInput));
                    found = true;
                }
            }

            jack_free (ports);
        }

        if (! found)
            std::fprintf (stderr, "quarn-play: no JACK MIDI output matches \"%s\"\n", source.toRawUTF8());
    }

    connections = made.joinIntoString (", ");
}

void JackBackend::stop()
{
    if (client == nullptr)
        return;

    // After the server went away the client has nothing left to stop; closing it frees its memory.
    if (active && ! gone.load())
        jack_deactivate (client);

    jack_client_close (client);
    client = nullptr;
    active = false;
}

juce::String JackBackend::describe() const
{
    jack_latency_range_t latency {};
    jack_port_get_latency_range (outputs[0], JackPlaybackLatency, &latency);
    const auto latencyFrames = juce::jmax ((int) latency.max, period);

    const juce::String name (jack_get_client_name (client));
    auto text = "JACK client " + name + " on " + getServerName() + ": " + juce::String ((int) sampleRate) + " Hz, period "
              + describeFrames (period, sampleRate) + ", latency " + describeFrames (latencyFrames, sampleRate)
              + "; ports " + name + ":out_left, " + name + ":out_right, " + name + ":midi_in";

    if (connections.isNotEmpty())
        text << "; connected " << connections;

    text << "\nReal-time scheduling: "
         << (jack_is_realtime (client) ? "yes, the server's" : "no, the JACK server runs without it (start jackd with -R, as a user allowed real-time priority)");
    return text;
}

juce::String JackBackend::describeLoad() const
{
    return client != nullptr ? "JACK DSP load " + juce::String (jack_cpu_load (client), 1) + " %" : juce::String();
}

bool JackBackend::hasGoneAway (juce::String& reason) const
{
    if (! gone.load())
        return false;

    reason = "The JACK server went away: " + juce::String (goneReason);
    return true;
}

//==============================================================================
int JackBackend::process (jack_nframes_t numFrames, void* arg)
{
    auto& self = *static_cast<JackBackend*> (arg);
    const auto started = LoadMeter::now();
    const auto numSamples = (int) numFrames;

    auto* left = static_cast<float*> (jack_port_get_buffer (self.outputs[0], numFrames));
    auto* right = static_cast<float*> (jack_port_get_buffer (self.outputs[1], numFrames));

    // The plug-in is set up for the period the server had at the start; a longer one is silence.
    if (numSamples > self.period)
    {
        std::memset (left, 0, sizeof (float) * numFrames);
        std::memset (right, 0, sizeof (float) * numFrames);
        return 0;
    }

    self.engine.beginBlock (numSamples);

    auto* midi = jack_port_get_buffer (self.midiInput, numFrames);
    const auto numEvents = jack_midi_get_event_count (midi);

    for (jack_nframes_t i = 0; i < numEvents; ++i)
    {
        jack_midi_event_t event {};

        if (jack_midi_event_get (&event, midi, i) == 0)
            self.engine.addMidi ((int) event.time, event.buffer, (int) event.size);
    }

    self.engine.render (left, right, numSamples);
    self.meter.add (LoadMeter::now() - started);
    return 0;
}

int JackBackend::xrun (void* arg)
{
    static_cast<JackBackend*> (arg)->xruns.fetch_add (1);
    return 0;
}

void JackBackend::shutDown (jack_status_t, const char* reason, void* arg)
{
    auto& self = *static_cast<JackBackend*> (arg);
    std::strncpy (self.goneReason, reason != nullptr ? reason : "no reason given", sizeof (self.goneReason) - 1);
    self.gone.store (true);
}
