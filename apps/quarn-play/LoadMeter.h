#pragma once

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
