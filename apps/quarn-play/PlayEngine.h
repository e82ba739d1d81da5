#pragma once

#include "LoadMeter.h"
#include "ProgramBank.h"

#include <MidiSchedule.h>
#include <RenderEnd.h>

#include <vst3host/PluginInstance.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/*  What the player does in each period, on the audio thread: the MIDI that arrived for it (from
    JACK with sample offsets, from the ALSA sequencer at the period's start, or from a MIDI file's
    schedule) becomes the plug-in's note events and parameter changes, and the plug-in renders the
    period. Everything it needs is allocated before the audio starts: it takes no lock, allocates
    nothing and does no I/O; what the main thread reports (program changes, the end of a file,
    the time each period took) it hands over through atomics.

    MIDI is read as a host reads it for Quarn: notes on every channel, program change N selects the
    bank's N-th preset from that sample on, and the controllers of getControllerMap() move their
    parameter (0 to 127 over the parameter's range). All Notes Off and All Sound Off release the
    notes held. Everything else is ignored, as the plug-in ignores it.
*/
class PlayEngine
{
public:
    /** A controller and the parameter it moves (an index into ProgramBank::getParameterIds()). */
    struct ControllerAssignment
    {
        int controller;
        int parameter;
        const char* controllerName;
    };

    /** The documented map of MIDI controllers to the nine parameters. */
    static const std::array<ControllerAssignment, ProgramBank::numParameters>& getControllerMap();

    /** Events and parameter points one period takes; more are dropped (and counted). */
    static constexpr int maxNotesPerBlock = 1024, maxChangesPerBlock = 64;

    /** The settings are sent with the first period, as quarn-render sends them with its first block.
        A schedule (a MIDI file) plays from the first period on; the engine then says when its
        render would end (isFinished).
    */
    PlayEngine (quarn::vst3host::PluginInstance& plugIn,
                const ProgramBank& bank,
                std::vector<quarn::vst3host::ParameterChange> settings,
                const MidiSchedule* schedule);

    /** Sets the plug-in up for the rate and the longest period, and starts it (main thread). */
    void prepare (double sampleRate, int maxBlockSize);

    /** Stops the plug-in (main thread, once the audio has stopped). */
    void release();

    //==============================================================================
    // The audio thread's calls, in this order for each period.

    /** Starts a period of numSamples: the schedule's events that fall into it are taken. */
    void beginBlock (int numSamples) noexcept;

    /** A MIDI message of the period, in time order, at its sample offset in the period. */
    void addMidi (int offset, const std::uint8_t* data, int size) noexcept;

    /** Renders the period; false if the plug-in refused to process it (the output is then silence). */
    bool render (float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    /** Asks for every held note to be released with the next period (any thread). */
    void releaseAllNotes() noexcept                         { releaseRequested.store (true); }

    /** True once a period has been rendered with the notes released that were asked. */
    bool haveNotesBeenReleased() const noexcept             { return ! releaseRequested.load() && releaseDone.load(); }

    /** With a schedule: true once all of it has played and its tail has died away, where
        quarn-render ends its render.
    */
    bool isFinished() const noexcept                        { return finished.load(); }

    /** The program last selected, or -1; and the first program change beyond the bank, or -1. */
    int getLastProgram() const noexcept                     { return lastProgram.load(); }
    int getProgramBeyondTheBank() const noexcept            { return programBeyondTheBank.load(); }

    /** How many periods were rendered, and how many MIDI events were dropped for lack of room. */
    std::uint64_t getPeriodsRendered() const noexcept       { return periods.load(); }
    std::uint64_t getEventsDropped() const noexcept         { return dropped.load(); }
    bool hasThePlugInFailed() const noexcept                { return failed.load(); }

    /** The time the plug-in's own process call takes, of each period's. */
    const LoadMeter& getPlugInMeter() const noexcept        { return plugInMeter; }

private:
    void addNote (bool isOn, int offset, int channel, int note, int velocity) noexcept;
    void addChange (Steinberg::Vst::ParamID id, int offset, double value) noexcept;
    void selectProgram (int offset, int program) noexcept;
    void releaseHeldNotes (int offset) noexcept;

    quarn::vst3host::PluginInstance& plugIn;
    const ProgramBank& bank;
    const std::vector<quarn::vst3host::ParameterChange> settings;
    const MidiSchedule* const schedule;

    std::vector<quarn::vst3host::NoteEvent> notes;
    std::vector<quarn::vst3host::ParameterChange> changes;
    std::array<int, 128> controllerToParameter {};
    std::array<std::array<std::uint8_t, 128>, 16> held {};

    double sampleRate = 48000.0;
    std::int64_t position = 0;
    size_t nextScheduled = 0;
    bool firstBlock = true, releasingThisBlock = false;
    std::optional<RenderEnd> end;

    LoadMeter plugInMeter;
    std::atomic<bool> releaseRequested { false }, releaseDone { false }, finished { false }, failed { false };
    std::atomic<int> lastProgram { -1 }, programBeyondTheBank { -1 };
    std::atomic<std::uint64_t> periods { 0 }, dropped { 0 };
};
