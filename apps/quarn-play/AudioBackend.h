#pragma once

#include "LoadMeter.h"

#include <juce_core/juce_core.h>

/** Where the sound goes: a JACK client or an ALSA device. The backend calls the engine from its
    audio thread once started.
*/
class AudioBackend
{
public:
    virtual ~AudioBackend() = default;

    virtual double getSampleRate() const = 0;
    virtual int getPeriod() const = 0;

    /** Starts the audio thread (and the MIDI input); then describe() has the whole story. */
    virtual void start() = 0;

    /** Stops the audio and closes the ports and the device. */
    virtual void stop() = 0;

    /** The device, rate, period and latency, one line. */
    virtual juce::String describe() const = 0;

    /** The server's or the device's own view of the load, if it has one ("" if not). */
    virtual juce::String describeLoad() const   { return {}; }

    /** Set, with a reason, when the server or the device went away under the player. */
    virtual bool hasGoneAway (juce::String& reason) const = 0;

    std::uint64_t getXruns() const noexcept     { return xruns.load(); }
    const LoadMeter& getLoadMeter() const       { return meter; }

protected:
    std::atomic<std::uint64_t> xruns { 0 };
    LoadMeter meter;
};
