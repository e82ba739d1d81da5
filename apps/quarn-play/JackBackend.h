#pragma once

#include "AudioBackend.h"
#include "PlayEngine.h"

#include <jack/jack.h>

#include <atomic>

/** The player as a JACK client (through libjack, so also PipeWire's JACK server): two audio
    outputs, `out_left` and `out_right`, and one MIDI input, `midi_in`, whose events reach the
    plug-in at their sample offsets. The server sets the rate and the period.
*/
class JackBackend final : public AudioBackend
{
public:
    struct Options
    {
        juce::String clientName;
        bool connectOutputs = false;       // to the system's physical playback ports
        juce::StringArray midiSources;     // port names or patterns to connect to midi_in
    };

    /** Opens the client without starting a server; throws RenderError (noJackServer) if no server
        runs, with how to start one, or (audioDevice) if the server refuses the client.
    */
    JackBackend (const Options& options, PlayEngine& engine);
    ~JackBackend() override;

    double getSampleRate() const override       { return sampleRate; }
    int getPeriod() const override              { return period; }

    void start() override;
    void stop() override;
    juce::String describe() const override;
    juce::String describeLoad() const override;
    bool hasGoneAway (juce::String& reason) const override;

private:
    static int process (jack_nframes_t numFrames, void* arg);
    static int xrun (void* arg);
    static void shutDown (jack_status_t code, const char* reason, void* arg);

    const Options options;
    PlayEngine& engine;
    jack_client_t* client = nullptr;
    jack_port_t* outputs[2] {};
    jack_port_t* midiInput = nullptr;
    double sampleRate = 0.0;
    int period = 0;
    bool active = false;
    juce::String connections;

    std::atomic<bool> gone { false };
    char goneReason[256] {};
};
