#include "ReceivedMidi.h"

#include <algorithm>

void ReceivedMidi::prepare()
{
    kept.ensureSize ((size_t) reservedBytes);
}

bool ReceivedMidi::isWholeChannelMessage (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1 || data[0] < 0x80 || data[0] >= 0xf0
         || numBytes != juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
        return false;

    for (int i = 1; i < numBytes; ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

const juce::MidiBuffer& ReceivedMidi::screen (const juce::MidiBuffer& events) noexcept
{
    const auto allWhole = std::all_of (events.begin(), events.end(), [] (const juce::MidiMessageMetadata& event)
    {
        return isWholeChannelMessage (event.data, event.numBytes);
    });

    if (allWhole)
        return events;

    kept.clear();

    // Each event takes its bytes, its time and its size in the buffer.
    constexpr auto eventOverhead = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    for (const auto event : events)
        if (isWholeChannelMessage (event.data, event.numBytes)
             && kept.data.size() + event.numBytes + eventOverhead <= reservedBytes)
            kept.addEvent (event.data, event.numBytes, event.samplePosition);

    return kept;
}
