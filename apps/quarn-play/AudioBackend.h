#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <ctime>

/** The time the player's own work takes each period, measured on the audio thread with the
    monotonic clock (a vDSO call: no system call, no lock) and read by the main thread.
*/
class LoadMeter
{
public:
    static std::int64_t now() noexcept
    {
        timespec time {};
        clock_gettime (CLOCK_MONOTONIC, &time);
        return (std::int64_t) time.tv_sec * 1000000000 + time.tv_nsec;
    }

    void add (std::int64_t nanoseconds) noexcept
    {
        total.fetch_add (nanoseconds, std::memory_order_relaxed);
        count.fetch_add (1, std::memory_order_relaxed);

        if (nanoseconds > longest.load (std::memory_order_relaxed))
            longest.store (nanoseconds, std::memory_order_relaxed);
    }

    std::int64_t getCount() const noexcept         { return count.load(); }
    double getMeanMicroseconds() const noexcept    { return count.load() > 0 ? (double) total.load() / (double) count.load() / 1000.0 : 0.0; }
    double getLongestMicroseconds() const noexcept { return (double) longest.load() / 1000.0; }

private:
    std::atomic<std::int64_t> total { 0 }, count { 0 }, longest { 0 };
};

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
