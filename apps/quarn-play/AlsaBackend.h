#pragma once

#include "AudioBackend.h"
#include "MidiQueue.h"
#include "PlayEngine.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <thread>
#include <vector>

/** The player on an ALSA PCM device (`default`, `hw:1`, a plugin of an asoundrc), its rate and
    period as asked where the device allows them, and its MIDI from the ALSA sequencer: a client
    of the player's name with one input port, subscribed to every hardware MIDI input unless told
    otherwise. The audio runs on a thread of its own, at real-time priority where the system
    allows; the sequencer's thread hands each message to it through a MidiQueue, and the audio
    thread plays it at the start of the next period.
*/
class AlsaBackend final : public AudioBackend
{
public:
    struct Options
    {
        juce::String device = "default", clientName = "quarn";
        double sampleRate = 48000.0;
        int period = 256, periods = 2;
        bool useSequencer = true, connectHardwareInputs = true;
        juce::StringArray midiSources;   // sequencer addresses such as 20:0 or "USB Keyboard"
    };

    /** Opens the device (and the sequencer); throws RenderError (audioDevice) naming the device and
        the system's reason if it is missing, busy or cannot play as asked.
    */
    AlsaBackend (const Options& options, PlayEngine& engine);
    ~AlsaBackend() override;

    double getSampleRate() const override       { return sampleRate; }
    int getPeriod() const override              { return period; }

    void start() override;
    void stop() override;
    juce::String describe() const override;
    juce::String describeLoad() const override;
    bool hasGoneAway (juce::String& reason) const override;

private:
    void openSequencer();
    void runAudio();
    void runSequencer();
    bool writePeriod();

    const Options options;
    PlayEngine& engine;
    snd_pcm_t* pcm = nullptr;
    snd_seq_t* sequencer = nullptr;
    int sequencerPort = -1;
    snd_pcm_format_t format = SND_PCM_FORMAT_FLOAT_LE;
    double sampleRate = 0.0;
    int period = 0, bufferSize = 0;
    juce::String schedulingNote, sequencerNote;
    juce::StringArray subscribed;

    std::vector<float> left, right, interleaved;
    std::vector<std::int32_t> interleavedInt;
    std::vector<std::int16_t> interleavedShort;
    MidiQueue midi;

    std::thread audioThread, sequencerThread;
    std::atomic<bool> running { false }, gone { false };
    int wakePipe[2] { -1, -1 };
    char goneReason[256] {};
};
