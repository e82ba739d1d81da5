#include "PlayEngine.h"

#include <RenderError.h>

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using quarn::vst3host::NoteEvent;
using quarn::vst3host::ParameterChange;

namespace
{
    // However long the plug-in's tail, a MIDI file's playing ends this long after its last note-off,
    // and once the sound has stayed below -120 dBFS for a second: where quarn-render ends.
    constexpr double longestTailSeconds = 60.0, silenceToStopSeconds = 1.0;

    constexpr int allSoundOff = 120, allNotesOff = 123;
}

const std::array<PlayEngine::ControllerAssignment, ProgramBank::numParameters>& PlayEngine::getControllerMap()
{
    // The MIDI standard's sound controllers where one fits (release time, attack time, brightness,
    // timbre), the effects depths for the room and the detune, channel volume for the level.
    static const std::array<ControllerAssignment, ProgramBank::numParameters> map
    {{
        { 94, 0, "Effects 4 (celeste, detune) depth" },
        { 71, 1, "Sound Controller 2 (timbre)" },
        { 91, 2, "Effects 1 (reverb) depth" },
        { 75, 3, "Sound Controller 6" },
        { 73, 4, "Sound Controller 4 (attack time)" },
        { 72, 5, "Sound Controller 3 (release time)" },
        { 74, 6, "Sound Controller 5 (brightness)" },
        { 70, 7, "Sound Controller 1 (sound variation)" },
        {  7, 8, "Channel Volume" }
    }};

    return map;
}

PlayEngine::PlayEngine (quarn::vst3host::PluginInstance& plugInToUse,
                        const ProgramBank& bankToUse,
                        std::vector<ParameterChange> settingsToSend,
                        const MidiSchedule* scheduleToPlay)
    : plugIn (plugInToUse), bank (bankToUse), settings (std::move (settingsToSend)), schedule (scheduleToPlay)
{
    notes.reserve ((size_t) maxNotesPerBlock);
    changes.reserve ((size_t) maxChangesPerBlock + settings.size());
    controllerToParameter.fill (-1);

    for (const auto& assignment : getControllerMap())
        controllerToParameter[(size_t) assignment.controller] = assignment.parameter;
}

void PlayEngine::prepare (double rate, int maxBlockSize)
{
    sampleRate = rate;

    for (const auto& setting : settings)
        plugIn.getController()->setParamNormalized (setting.id, setting.value);

    // The parameters' queues exist before the first period, so that none is made on the audio thread.
    plugIn.reserveParameterQueues (64);

    if (plugIn.setupProcessing (rate, maxBlockSize) != kResultOk)
        throw RenderError (ExitCode::renderFailed, "The plug-in refused to process at " + juce::String (rate)
                                                   + " Hz in periods of " + juce::String (maxBlockSize) + " frames");

    if (plugIn.setActive (true) != kResultOk || plugIn.setProcessing (true) != kResultOk)
        throw RenderError (ExitCode::renderFailed, "The plug-in refused to start");
}

void PlayEngine::release()
{
    plugIn.setProcessing (false);
    plugIn.setActive (false);
}

//==============================================================================
void PlayEngine::beginBlock (int numSamples) noexcept
{
    notes.clear();
    changes.clear();

    if (firstBlock)
        changes.insert (changes.end(), settings.begin(), settings.end());

    releasingThisBlock = releaseRequested.load();

    if (releasingThisBlock)
        releaseHeldNotes (0);

    if (schedule == nullptr)
        return;

    for (; nextScheduled < schedule->messages.size() && schedule->messages[nextScheduled].position < position + numSamples; ++nextScheduled)
    {
        const auto& scheduled = schedule->messages[nextScheduled];
        addMidi ((int) (scheduled.position - position), scheduled.message.getRawData(), scheduled.message.getRawDataSize());
    }
}

void PlayEngine::addMidi (int offset, const std::uint8_t* data, int size) noexcept
{
    if (size < 1 || data[0] < 0x80 || data[0] >= 0xf0)
        return;

    const auto type = data[0] & 0xf0;
    const auto channel = data[0] & 0x0f;
    const auto needed = (type == 0xc0 || type == 0xd0) ? 2 : 3;

    if (size < needed || data[1] >= 0x80 || (needed == 3 && data[2] >= 0x80))
        return;

    switch (type)
    {
        case 0x90: addNote (data[2] != 0, offset, channel, data[1], data[2]); break;
        case 0x80: addNote (false, offset, channel, data[1], data[2]); break;
        case 0xc0: selectProgram (offset, data[1]); break;

        case 0xb0:
            if (data[1] == allNotesOff || data[1] == allSoundOff)
                releaseHeldNotes (offset);
            else if (const auto parameter = controllerToParameter[data[1]]; parameter >= 0)
                addChange (bank.getParameterId (parameter), offset, data[2] / 127.0);
            break;

        default: break;
    }
}

void PlayEngine::addNote (bool isOn, int offset, int channel, int note, int velocity) noexcept
{
    if ((int) notes.size() >= maxNotesPerBlock)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    auto& count = held[(size_t) channel][(size_t) note];

    if (isOn)
        count = (std::uint8_t) std::min (255, count + 1);
    else
        count = (std::uint8_t) std::max (0, count - 1);

    // The velocity as the framework's MIDI message gives it to quarn-render.
    notes.push_back ({ isOn ? NoteEvent::Type::noteOn : NoteEvent::Type::noteOff, (int32) offset, (int16) channel,
                       (int16) note, (float) velocity * (1.0f / 127.0f) });
}

void PlayEngine::addChange (Vst::ParamID id, int offset, double value) noexcept
{
    if ((int) changes.size() >= maxChangesPerBlock)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // A parameter's points must come in time order; one out of order is moved up to the last.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
    {
        if (it->id == id)
        {
            offset = std::max (offset, (int) it->sampleOffset);
            break;
        }
    }

    changes.push_back ({ id, (int32) offset, value });
}

void PlayEngine::selectProgram (int offset, int program) noexcept
{
    if (program >= bank.size())
    {
        int none = -1;
        programBeyondTheBank.compare_exchange_strong (none, program);
        return;
    }

    for (const auto& change : bank.getChanges (program))
        addChange (change.id, offset, change.value);

    lastProgram.store (program);
}

void PlayEngine::releaseHeldNotes (int offset) noexcept
{
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            while (held[(size_t) channel][(size_t) note] > 0 && (int) notes.size() < maxNotesPerBlock)
                addNote (false, offset, channel, note, 0);
}

bool PlayEngine::render (float* left, float* right, int numSamples) noexcept
{
    const auto started = LoadMeter::now();
    const auto result = plugIn.process (numSamples, notes, changes, left, right);
    plugInMeter.add (LoadMeter::now() - started);

    if (result != kResultOk)
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        failed.store (true);
    }

    if (releasingThisBlock)
    {
        releaseDone.store (true);
        releaseRequested.store (false);
    }

    // A file's playing ends where quarn-render's render of it ends; the tail follows the
    // parameters, which the processor has from the first period on.
    if (schedule != nullptr)
    {
        if (! end)
        {
            const auto longestTail = std::llround (longestTailSeconds * sampleRate);
            const auto tail = plugIn.getTailSamples();
            end.emplace (schedule->lastNoteOff, tail == Vst::kInfiniteTail ? longestTail : (std::int64_t) tail,
                         longestTail, std::llround (silenceToStopSeconds * sampleRate));
        }

        end->take (left, right, numSamples);

        if (end->isComplete())
            finished.store (true);
    }

    firstBlock = false;
    position += numSamples;
    periods.fetch_add (1, std::memory_order_relaxed);
    return result == kResultOk;
}
