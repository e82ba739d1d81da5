#include <PlayEngine.h>
#include <PlugInLoading.h>
#include <PluginSettings.h>

#include "../AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

// The player's audio thread allocates nothing: every allocation in the process (the plug-in's
// module included, which takes the same malloc) is counted while this thread asks for it.
namespace
{
    struct Loaded
    {
        Loaded()
        {
            loadQuarn (juce::File (QUARN_BUNDLE), "quarn-play", module, plugIn);
            bank.emplace (*plugIn);
            settings = resolveSettings (*plugIn, { { "spread", "0", 0.0 }, { "space", "0.6", 0.6 }, { "unison", "64", 64.0 } });
        }

        std::optional<quarn::vst3host::Module> module;
        std::optional<quarn::vst3host::PluginInstance> plugIn;
        std::optional<ProgramBank> bank;
        std::vector<quarn::vst3host::ParameterChange> settings;
    };

    /** Periods of live MIDI of every kind the engine reads: notes on several channels, each mapped
        controller, program changes within and beyond the bank, All Notes Off, messages it ignores,
        and a release of everything asked from outside; then the tail.
    */
    void playLive (PlayEngine& engine, std::vector<float>& left, std::vector<float>& right)
    {
        const auto blockSize = (int) left.size();

        for (int block = 0; block < 400; ++block)
        {
            engine.beginBlock (blockSize);

            const auto note = (std::uint8_t) (48 + block % 24);
            const std::uint8_t on[] { (std::uint8_t) (0x90 | (block % 3)), note, 100 };
            const std::uint8_t off[] { (std::uint8_t) (0x80 | (block % 3)), note, 0 };
            engine.addMidi (block % blockSize, on, 3);
            engine.addMidi (blockSize - 1, off, 3);

            for (const auto& assignment : PlayEngine::getControllerMap())
            {
                const std::uint8_t move[] { 0xb0, (std::uint8_t) assignment.controller, (std::uint8_t) (block % 128) };
                engine.addMidi (block % 7, move, 3);
            }

            if (block % 50 == 10)
            {
                const std::uint8_t program[] { 0xc0, (std::uint8_t) (block % 140) };
                engine.addMidi (3, program, 2);
            }

            if (block == 200)
            {
                const std::uint8_t allNotesOff[] { 0xb0, 123, 0 };
                const std::uint8_t bend[] { 0xe0, 0, 64 };
                engine.addMidi (0, allNotesOff, 3);
                engine.addMidi (1, bend, 3);
            }

            if (block == 300)
                engine.releaseAllNotes();

            EXPECT_TRUE (engine.render (left.data(), right.data(), blockSize));
        }
    }
}

TEST (PlayerAudioThread, AllocatesNothingWhilePlayingLiveMidi)
{
    Loaded loaded;
    PlayEngine engine (*loaded.plugIn, *loaded.bank, loaded.settings, nullptr);
    engine.prepare (48000.0, 128);
    std::vector<float> left (128), right (128);

    {
        ScopedAllocationCount count;
        playLive (engine, left, right);
        EXPECT_EQ (count.get(), 0);
    }

    EXPECT_TRUE (engine.haveNotesBeenReleased());
    EXPECT_GE (engine.getLastProgram(), 0);
    EXPECT_GE (engine.getProgramBeyondTheBank(), loaded.bank->size());
    engine.release();
}

TEST (PlayerAudioThread, AllocatesNothingWhilePlayingAMidiFileToItsEnd)
{
    Loaded loaded;
    MidiSchedule schedule;

    for (int i = 0; i < 200; ++i)
    {
        schedule.messages.push_back ({ i * 480, juce::MidiMessage::noteOn (1 + i % 4, 40 + i % 40, (juce::uint8) 90) });
        schedule.messages.push_back ({ i * 480 + 400, juce::MidiMessage::noteOff (1 + i % 4, 40 + i % 40) });
        schedule.messages.push_back ({ i * 480 + 100, juce::MidiMessage::controllerEvent (1, 74, i % 128) });
    }

    std::stable_sort (schedule.messages.begin(), schedule.messages.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
    schedule.lastNoteOff = schedule.messages.back().position;

    PlayEngine engine (*loaded.plugIn, *loaded.bank, loaded.settings, &schedule);
    engine.prepare (48000.0, 256);
    std::vector<float> left (256), right (256);
    auto blocks = 0;

    {
        ScopedAllocationCount count;

        for (; ! engine.isFinished() && blocks < 48000 * 30 / 256; ++blocks)
        {
            engine.beginBlock (256);
            engine.render (left.data(), right.data(), 256);
        }

        EXPECT_EQ (count.get(), 0);
    }

    EXPECT_TRUE (engine.isFinished()) << "after " << blocks << " periods";
    engine.release();
}
