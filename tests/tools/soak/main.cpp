// Renders a long generated session through one instance of a VST3 instrument, as fast as it can,
// and checks that it holds up: every sample finite, free of denormals and within the output
// bound; no note left sounding; resident memory flat after the warm-up.
//
// Usage: quarn_soak BUNDLE [MINUTES [SEED]]   (120 minutes and seed 1 unless told)
//
// The session runs at 48 kHz in blocks of 32 to 1024 samples (a different size every block).
// It is a run of phrases of 20 to 90 seconds: random notes on all sixteen channels (one to eight
// a second, each held 20 ms to 4 s) with every one of the nine parameters automated at random
// points inside blocks. Each phrase ends with every held note released, and the output must then
// reach exact silence within a bound set by the release and space (at most 33 s, at release 8 s
// and space 1); sound after that counts as stuck, and a tail that ends less than 90 ms after it
// was above -80 dBFS at the output (before the master gain where the master is below unity)
// counts as cut. Resident memory is read after every phrase.
// Exit status 0 when all is well.

#include <vst3host/HostError.h>
#include <vst3host/Module.h>
#include <vst3host/PluginInstance.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace quarn::vst3host;
using Steinberg::int32;
using Steinberg::int64;

#if defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define QUARN_SOAK_UNDER_ASAN 1
 #endif
#endif

namespace
{
   #ifdef QUARN_SOAK_UNDER_ASAN
    // AddressSanitizer keeps freed memory in quarantine, so the framework's message-thread
    // allocations look like growth: memory is then reported but not judged.
    constexpr bool judgeMemory = false;
   #else
    constexpr bool judgeMemory = true;
   #endif

    constexpr double sampleRate = 48000.0;
    constexpr int32 maxBlockSize = 1024;
    constexpr double warmUpSeconds = 600.0;

    // The loudest output the signal chain can give (derived in tests/host/AbuseTests.cpp).
    constexpr float outputBound = 2985.0f;

    const char* const parameterIds[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };

    Steinberg::Vst::ParamID hashedParameterId (const std::string& id)
    {
        std::uint32_t hash = 0;

        for (const auto c : id)
            hash = 31 * hash + static_cast<std::uint32_t> (c);

        return hash & 0x7fffffff;
    }

    long residentBytes()
    {
        long totalPages = 0, residentPages = 0;
        std::ifstream ("/proc/self/statm") >> totalPages >> residentPages;
        return residentPages * sysconf (_SC_PAGESIZE);
    }

    template <typename Element>
    std::vector<Element> reserved (size_t capacity)
    {
        std::vector<Element> result;
        result.reserve (capacity);
        return result;
    }

    struct HeldNote
    {
        int64 end;
        int16_t channel, pitch;
    };

    class Session
    {
    public:
        Session (const Module& module, unsigned seed)  : instance (module), random (seed)
        {
            if (instance.setupProcessing (sampleRate, maxBlockSize) != Steinberg::kResultOk
                || instance.setActive (true) != Steinberg::kResultOk
                || instance.setProcessing (true) != Steinberg::kResultOk)
                throw HostError ("The plug-in refuses to start processing");

            for (const auto* id : parameterIds)
                parameterVstIds.push_back (hashedParameterId (id));

            for (const auto& info : instance.getParameterInfos())
                for (size_t i = 0; i < parameterVstIds.size(); ++i)
                    if (info.id == parameterVstIds[i])
                        lastValues[i] = info.defaultNormalizedValue;
        }

        ~Session()
        {
            instance.setProcessing (false);
            instance.setActive (false);
        }

        int64 now()   { return instance.getProcessContext().projectTimeSamples; }

        /** Plays random notes and automation for the given number of samples. */
        void phrase (int64 length)
        {
            const auto end = now() + length;

            while (now() < end)
            {
                const auto blockSize = std::uniform_int_distribution<int32> (32, maxBlockSize) (random);
                notes.clear();
                changes.clear();

                for (size_t i = 0; i < held.size();)
                {
                    if (held[i].end < now() + blockSize)
                    {
                        notes.push_back ({ NoteEvent::Type::noteOff, (int32) std::max<int64> (0, held[i].end - now()), held[i].channel, held[i].pitch, 0.5f });
                        held[i] = held.back();
                        held.pop_back();
                    }
                    else
                    {
                        ++i;
                    }
                }

                // One to eight new notes a second.
                const auto noteRate = std::uniform_real_distribution<double> (1.0, 8.0) (random);

                if (std::bernoulli_distribution (std::min (1.0, noteRate * blockSize / sampleRate)) (random))
                {
                    const auto offset = std::uniform_int_distribution<int32> (0, blockSize - 1) (random);
                    const auto channel = (int16_t) std::uniform_int_distribution<int> (0, 15) (random);
                    const auto pitch = (int16_t) std::uniform_int_distribution<int> (24, 108) (random);
                    const auto duration = (int64) (std::uniform_real_distribution<double> (0.02, 4.0) (random) * sampleRate);

                    notes.push_back ({ NoteEvent::Type::noteOn, offset, channel, pitch, std::uniform_real_distribution<float> (0.05f, 1.0f) (random) });
                    held.push_back ({ now() + offset + duration, channel, pitch });
                    ++notesPlayed;
                }

                // By offset, note-offs first (std::sort: a stable sort would allocate).
                std::sort (notes.begin(), notes.end(), [] (auto& a, auto& b)
                {
                    return std::pair (a.sampleOffset, a.type != NoteEvent::Type::noteOff)
                         < std::pair (b.sampleOffset, b.type != NoteEvent::Type::noteOff);
                });

                // About one parameter in three moves in each block, at one or two points.
                for (const auto id : parameterVstIds)
                {
                    if (! std::bernoulli_distribution (0.3) (random))
                        continue;

                    int32 offsets[] { std::uniform_int_distribution<int32> (0, blockSize - 1) (random),
                                      std::uniform_int_distribution<int32> (0, blockSize - 1) (random) };
                    std::sort (std::begin (offsets), std::end (offsets));

                    for (int point = 0; point < 1 + (int) (offsets[0] % 2); ++point)
                        changes.push_back ({ id, offsets[point], std::uniform_real_distribution<double> (0.0, 1.0) (random) });
                }

                block (blockSize);
            }
        }

        /** How the sound ended after every note of a phrase was released. */
        struct Ending
        {
            bool inTime;            // exact silence within the bound for the tail (see tailBound)
            bool cutWhileAudible;   // with reverb to carry it, it ended less than 90 ms after sound above -80 dBFS
        };

        /** Releases every held note and waits for exact silence. */
        Ending releaseAndWaitForSilence()
        {
            notes.clear();
            changes.clear();

            for (const auto& note : held)
                notes.push_back ({ NoteEvent::Type::noteOff, 0, note.channel, note.pitch, 0.5f });

            held.clear();
            const auto released = now();
            block (maxBlockSize);
            notes.clear();

            const auto deadline = released + (int64) (tailBound() * sampleRate) + maxBlockSize;
            const auto masterGain = (float) std::pow (10.0, (-12.0 + 15.0 * lastValues[8]) / 10.0);

            // -80 dBFS at the output, where the tail is heard; below unity master, -80 dBFS before
            // the master gain, since a quieter master does not end the tail sooner.
            const auto audible = 1.01e-4f * std::min (1.0f, masterGain);
            int64 lastSound = -1, lastAudible = -1;

            for (;;)
            {
                for (int32 i = 0; i < maxBlockSize; ++i)
                {
                    const auto magnitude = std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i]));
                    lastSound = magnitude > 0.0f ? now() - maxBlockSize + i : lastSound;
                    lastAudible = magnitude >= audible ? now() - maxBlockSize + i : lastAudible;
                }

                // Until a second of exact silence, or a second past the deadline.
                if (now() >= std::min (std::max (lastSound, released), deadline) + (int64) sampleRate)
                    break;

                block (maxBlockSize);
            }

            return { lastSound <= deadline,
                     snappedSpace() > 0.0 && lastAudible >= 0 && lastSound - lastAudible < (int64) (0.09 * sampleRate) };
        }

        long badSamples = 0, refusedBlocks = 0, notesPlayed = 0;
        float loudest = 0.0f;

    private:
        /** Seconds after a release within which the sound must end at the current settings: the
            voices within their release time (their envelopes step in single precision and may end
            up to 0.1 % after it), the reverb's tail within 2 s + 23 s x space after that (25 s at
            space 1; the same bound as the host tests').
        */
        double tailBound() const
        {
            const auto release = 8.0 * std::pow (lastValues[5], 1.0 / 0.3);   // skewed by 0.3
            return 1.002 * release + 2.0 + 23.0 * snappedSpace();
        }

        /** space as the plug-in has it, snapped to its step of 0.01: a value sent below 0.005 is
            space 0, with no reverb to carry the sound on.
        */
        double snappedSpace() const
        {
            return std::round (lastValues[2] * 100.0) / 100.0;
        }

        void block (int32 numSamples)
        {
            for (const auto& change : changes)
                for (size_t i = 0; i < parameterVstIds.size(); ++i)
                    if (parameterVstIds[i] == change.id)
                        lastValues[i] = change.value;

            if (instance.process (numSamples, notes, changes, left.data(), right.data()) != Steinberg::kResultOk)
                ++refusedBlocks;

            for (const auto* channel : { &left, &right })
            {
                for (int32 i = 0; i < numSamples; ++i)
                {
                    const auto sample = (*channel)[(size_t) i];
                    const auto magnitude = std::abs (sample);

                    if (! std::isfinite (sample) || magnitude > outputBound
                        || (sample != 0.0f && magnitude < std::numeric_limits<float>::min()))
                        ++badSamples;
                    else
                        loudest = std::max (loudest, magnitude);
                }
            }
        }

        PluginInstance instance;
        std::mt19937 random;
        std::vector<Steinberg::Vst::ParamID> parameterVstIds;
        // The last normalised value sent for each parameter, in the order of parameterIds;
        // the plug-in's defaults until then.
        double lastValues[std::size (parameterIds)] {};
        // Room reserved up front, so that the tool itself allocates nothing while it plays.
        std::vector<HeldNote> held = reserved<HeldNote> (4096);
        std::vector<NoteEvent> notes = reserved<NoteEvent> (4096);
        std::vector<ParameterChange> changes = reserved<ParameterChange> (64);
        std::vector<float> left = std::vector<float> (maxBlockSize), right = std::vector<float> (maxBlockSize);
    };
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::cerr << "usage: quarn_soak BUNDLE [MINUTES [SEED]]\n";
        return 2;
    }

    const auto minutes = argc > 2 ? std::stod (argv[2]) : 120.0;
    const auto seed = argc > 3 ? (unsigned) std::stoul (argv[3]) : 1u;

    try
    {
        const Module module (argv[1]);
        Session session (module, seed);
        std::mt19937 phraseLengths (seed + 1);

        const auto sessionLength = (int64) (minutes * 60.0 * sampleRate);
        const auto started = std::chrono::steady_clock::now();
        const auto startRss = residentBytes();
        auto warmRss = startRss, peakRss = startRss;
        bool warm = false;
        long phrases = 0, stuck = 0, cut = 0;

        while (session.now() < sessionLength)
        {
            session.phrase ((int64) (std::uniform_real_distribution<double> (20.0, 90.0) (phraseLengths) * sampleRate));

            const auto ending = session.releaseAndWaitForSilence();
            stuck += ending.inTime ? 0 : 1;
            cut += ending.cutWhileAudible ? 1 : 0;

            ++phrases;
            const auto rss = residentBytes();

            if (! warm && (double) session.now() / sampleRate >= std::min (warmUpSeconds, minutes * 60.0 / 4.0))
            {
                warm = true;
                warmRss = peakRss = rss;
            }

            peakRss = std::max (peakRss, rss);
        }

        const auto seconds = (double) session.now() / sampleRate;
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        const auto growth = peakRss - warmRss;

        std::printf ("session        %.1f min of audio in %.1f s: %.1f x real time\n", seconds / 60.0, wall, seconds / wall);
        std::printf ("notes          %ld in %ld phrases, loudest sample %.3f\n", session.notesPlayed, phrases, (double) session.loudest);
        std::printf ("resident       %.1f MiB at start, %.1f MiB after warm-up, %.1f MiB at most after it (growth %ld bytes%s)\n",
                     (double) startRss / 1048576.0, (double) warmRss / 1048576.0, (double) peakRss / 1048576.0, growth,
                     judgeMemory ? "" : ", not judged under AddressSanitizer");
        std::printf ("bad samples    %ld (not finite, denormal or beyond %.0f)\n", session.badSamples, (double) outputBound);
        std::printf ("refused blocks %ld\n", session.refusedBlocks);
        std::printf ("stuck phrases  %ld (sound left after the bound for the tail)\n", stuck);
        std::printf ("cut tails      %ld (ended less than 90 ms after sound above -80 dBFS)\n", cut);

        // A page or two of slack for the allocator's own bookkeeping.
        const auto ok = session.badSamples == 0 && session.refusedBlocks == 0 && stuck == 0 && cut == 0 && (growth <= 64 * 1024 || ! judgeMemory);
        std::printf ("%s\n", ok ? "PASSED" : "FAILED");
        return ok ? 0 : 1;
    }
    catch (const HostError& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
