#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Screens each block's MIDI before the voices read it.

    The voices act on channel messages only. A host may pass on anything an event holds: an LV2
    atom sequence's MIDI event may be shorter than its status byte's message ([0x90] or
    [0x90 60]), and the framework's MIDI buffer keeps it so, while the message read from it later
    takes its missing data bytes from uninitialised memory and may start a note. So a block's
    events are kept only where each is a whole channel message, all its data bytes below 0x80;
    everything else (short messages, sysex, system messages, lone data bytes) means nothing to
    the voices and is dropped.

    A block whose events are all whole channel messages, as from any well-behaved host, passes
    through as it is. Otherwise the kept events are copied into a buffer reserved in prepare(),
    so screening never allocates; events beyond its reserve are dropped too.
*/
class ReceivedMidi
{
public:
    /** The bytes reserved for the kept events of one block: over 3,600 channel messages. */
    static constexpr int reservedBytes = 32768;

    /** Reserves the buffer for kept events. Call it before the first block (prepareToPlay). */
    void prepare();

    /** The block's events that the voices act on: the given buffer itself when every event is a
        whole channel message, else the kept ones. The result lasts until the next call.
    */
    const juce::MidiBuffer& screen (const juce::MidiBuffer& events) noexcept;

    /** True for a whole channel message (status 0x80 to 0xef, of its length, data bytes below 0x80). */
    static bool isWholeChannelMessage (const juce::uint8* data, int numBytes) noexcept;

private:
    juce::MidiBuffer kept;
};
