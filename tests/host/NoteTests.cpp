#include "HostTestFixture.h"

#include "../voice/HeldNoteModel.h"

#include <cmath>

using namespace quarn::vst3host;

namespace
{
    ParameterChange change (const std::string& id, double normalised)
    {
        return { hashedParameterId (id), 0, normalised };
    }

    /** Processes blocks of a fresh instance with its output in two vectors. */
    struct Session
    {
        Session (const Module& module, double sampleRate, Steinberg::int32 size)
            : instance (module), blockSize (size)
        {
            instance.setupProcessing (sampleRate, blockSize);
            instance.setActive (true);
            instance.setProcessing (true);
        }

        ~Session()
        {
            instance.setProcessing (false);
            instance.setActive (false);
        }

        void process (const std::vector<NoteEvent>& notes = {}, const std::vector<ParameterChange>& changes = {})
        {
            ASSERT_EQ (instance.process (blockSize, notes, changes, left.data(), right.data()), Steinberg::kResultOk);
        }

        PluginInstance instance;
        const Steinberg::int32 blockSize;
        std::vector<float> left = std::vector<float> ((size_t) blockSize), right = std::vector<float> ((size_t) blockSize);
    };

    // Settings that make the output exactly predictable: no detune, no attack, no reverb.
    std::vector<ParameterChange> predictable (const HeldNote& held)
    {
        return { change ("spread", 0.0), change ("attack", 0.0), change ("space", 0.0),
                 change ("unison", std::sqrt ((held.unison - 4) / 60.0)), change ("tone", held.tone / 100.0),
                 change ("shape", held.shape), change ("dirt", held.dirt), change ("master", (held.master + 12.0) / 15.0) };
    }
}

TEST_F (QuarnHost, HeldNoteThroughTheBundleMatchesAnIndependentModel)
{
    const HeldNote rows[] =
    {
        { 48000.0, 69, 127,  4, 100.0f, 0.0f, 0.0f,  0.0f },
        { 44100.0, 60, 100, 32,  50.0f, 0.5f, 0.3f, -6.0f },
        { 96000.0, 84, 127, 64,   0.0f, 1.0f, 1.0f,  3.0f },
        { 48000.0, 45,  64,  7,  73.0f, 0.25f, 0.77f, 1.5f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("note " + std::to_string (row.note) + ", unison " + std::to_string (row.unison));

        for (const Steinberg::int32 blockSize : { 32, 500 })
        {
            Session session (module(), row.sampleRate, blockSize);

            // The reverb's gains glide to the settings of space 0 over 10 ms before the note.
            ASSERT_NO_FATAL_FAILURE (session.process ({}, predictable (row)));

            while (session.instance.getProcessContext().projectTimeSamples < (Steinberg::int64) (row.sampleRate * 0.02))
                ASSERT_NO_FATAL_FAILURE (session.process());

            const auto numBlocks = 2048 / blockSize;
            const auto expected = modelHeldNote (row, numBlocks * blockSize);

            for (int block = 0; block < numBlocks; ++block)
            {
                std::vector<NoteEvent> notes;

                if (block == 0)
                    notes.push_back ({ NoteEvent::Type::noteOn, 0, 0, (Steinberg::int16) row.note, (float) row.velocity / 127.0f });

                ASSERT_NO_FATAL_FAILURE (session.process (notes));

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto& [left, right] = expected[(size_t) (block * blockSize + i)];
                    ASSERT_NEAR (session.left[(size_t) i], left, 1e-6f + 1e-5f * std::abs (left)) << block << ", " << i;
                    ASSERT_NEAR (session.right[(size_t) i], right, 1e-6f + 1e-5f * std::abs (right)) << block << ", " << i;
                }
            }
        }
    }
}

TEST_F (QuarnHost, NoteOffWithReleaseZeroSilencesTheBundleAtOnce)
{
    Session session (module(), 48000.0, 256);
    auto changes = predictable ({ 48000.0, 57, 127, 16, 80.0f, 0.4f, 0.2f, 0.0f });
    changes.push_back (change ("release", 0.0));

    ASSERT_NO_FATAL_FAILURE (session.process ({}, changes));

    for (int block = 0; block < 4; ++block)
        ASSERT_NO_FATAL_FAILURE (session.process());

    ASSERT_NO_FATAL_FAILURE (session.process ({ { NoteEvent::Type::noteOn, 0, 0, 57, 1.0f } }));
    ASSERT_NO_FATAL_FAILURE (session.process ({ { NoteEvent::Type::noteOff, 100, 0, 57, 0.0f } }));

    for (int i = 0; i < 256; ++i)
    {
        if (i < 100)
        {
            EXPECT_TRUE (session.left[(size_t) i] != 0.0f || session.right[(size_t) i] != 0.0f) << i;
        }
        else
        {
            EXPECT_EQ (session.left[(size_t) i], 0.0f) << i;
            EXPECT_EQ (session.right[(size_t) i], 0.0f) << i;
        }
    }
}

// A block that carries a parameter change and, at its first sample, a note event plays that note
// with the new setting: the host's changes for a block govern all of it.
TEST_F (QuarnHost, ReleaseCarriedWithANoteOffAtOffsetZeroGovernsThatRelease)
{
    struct Case { const char* name; double attack, releaseBefore, releaseCarried, heldFor, fade; };
    const Case cases[] =
    {
        { "release 0 to 1 s",                       0.0, 0.0, 1.0, 0.3,  1.0 },
        { "release 1 s to 0",                       0.0, 1.0, 0.0, 0.3,  0.0 },
        { "release 0 to 1 s during a 1 s attack",   1.0, 0.0, 1.0, 0.5,  1.0 },
        { "release 2 s to 0.5 s during the attack", 1.0, 2.0, 0.5, 0.25, 0.5 },
    };

    const auto release = [] (double seconds) { return change ("release", std::pow (seconds / 8.0, 0.3)); };
    const auto attack = [] (double seconds) { return change ("attack", std::pow (seconds / 8.0, 0.3)); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Session session (module(), 48000.0, 256);

        // No reverb: the output ends where the voice does.
        ASSERT_NO_FATAL_FAILURE (session.process ({}, { change ("space", 0.0), change ("spread", 0.0),
                                                         attack (c.attack), release (c.releaseBefore) }));
        ASSERT_NO_FATAL_FAILURE (session.process ({ { NoteEvent::Type::noteOn, 0, 0, 69, 1.0f } }));

        while (session.instance.getProcessContext().projectTimeSamples < (Steinberg::int64) (48000.0 * c.heldFor))
            ASSERT_NO_FATAL_FAILURE (session.process());

        const auto released = session.instance.getProcessContext().projectTimeSamples;
        ASSERT_NO_FATAL_FAILURE (session.process ({ { NoteEvent::Type::noteOff, 0, 0, 69, 0.0f } }, { release (c.releaseCarried) }));
        auto lastSound = released - 1;

        for (int block = 0; block < 3 * 48000 / 256; ++block)
        {
            for (int i = 0; i < 256; ++i)
                if (session.left[(size_t) i] != 0.0f || session.right[(size_t) i] != 0.0f)
                    lastSound = session.instance.getProcessContext().projectTimeSamples - 256 + i;

            ASSERT_NO_FATAL_FAILURE (session.process());
        }

        EXPECT_NEAR ((double) (lastSound + 1 - released) / 48000.0, c.fade, 0.002 * c.fade + 0.0001);
    }
}

TEST_F (QuarnHost, AttackCarriedWithANoteOnAtOffsetZeroGovernsThatAttack)
{
    Session session (module(), 48000.0, 256);
    ASSERT_NO_FATAL_FAILURE (session.process ({}, { change ("space", 0.0), change ("spread", 0.0), change ("attack", 0.0) }));
    ASSERT_NO_FATAL_FAILURE (session.process ({ { NoteEvent::Type::noteOn, 0, 0, 69, 1.0f } },
                                              { change ("attack", std::pow (1.0 / 8.0, 0.3)) }));

    // The envelope rises over the first second: the waveform's peaks grow with it.
    std::vector<float> peaks;

    for (int block = 0; block < 48000 * 5 / 4 / 256; ++block)
    {
        float peak = 0.0f;

        for (int i = 0; i < 256; ++i)
            peak = std::max ({ peak, std::abs (session.left[(size_t) i]), std::abs (session.right[(size_t) i]) });

        peaks.push_back (peak);
        ASSERT_NO_FATAL_FAILURE (session.process());
    }

    const auto full = peaks.back();
    ASSERT_GT (full, 1.0e-3f);
    EXPECT_LT (peaks.front(), 0.02f * full);
    EXPECT_NEAR (peaks[48000 / 2 / 256] / full, 0.5f, 0.05f);
}
