#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

/*  The time of a fuzzer's slowest input, reported when the process ends: appended as a line of
    microseconds to the file that QUARN_FUZZ_SLOWEST_INPUT names (libFuzzer's fork mode runs the
    inputs in many processes, whose output it discards), else written to stderr.
*/
class SlowestInput
{
public:
    /** Times one input, from its construction to its destruction. */
    class Timer
    {
    public:
        Timer() = default;
        Timer (const Timer&) = delete;
        Timer& operator= (const Timer&) = delete;

        ~Timer()
        {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start);
            auto& slowest = get();
            slowest.longest = std::max (slowest.longest, elapsed);
            slowest.anyInputRun = true;
        }

    private:
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };

    ~SlowestInput()
    {
        if (! anyInputRun)
            return;

        const auto* path = std::getenv ("QUARN_FUZZ_SLOWEST_INPUT");
        auto* out = path != nullptr ? std::fopen (path, "a") : stderr;

        if (out == nullptr)
            return;

        std::fprintf (out, path != nullptr ? "%lld\n" : "Slowest input: %lld us\n", (long long) longest.count());

        if (out != stderr)
            std::fclose (out);
    }

private:
    SlowestInput() = default;

    static SlowestInput& get()
    {
        static SlowestInput slowest;
        return slowest;
    }

    std::chrono::microseconds longest { 0 };
    bool anyInputRun = false;
};
