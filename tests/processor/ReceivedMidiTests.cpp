#include "../../source/dsp/ReceivedMidi.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ReceivedMidi, KeepsOnlyWholeChannelMessages)
{
    struct Case { std::vector<juce::uint8> bytes; bool kept; };
    const Case cases[] =
    {
        { { 0x90, 60, 100 },       true },
        { { 0x8f, 0, 0 },          true },
        { { 0xb0, 64, 127 },       true },
        { { 0xc3, 5 },             true },
        { { 0xd0, 90 },            true },
        { { 0xef, 0x7f, 0x7f },    true },
        { { 0x90 },                false },   // shorter than its message
        { { 0x90, 60 },            false },
        { { 0xe0, 0 },             false },
        { { 0xc0 },                false },
        { { 0x90, 60, 100, 0 },    false },   // longer than its message
        { { 0x90, 0x80, 100 },     false },   // a data byte out of range
        { { 0xb0, 7, 0xff },       false },
        { { 60, 100 },             false },   // data bytes alone
        { { 0xf0, 1, 2, 0xf7 },    false },   // sysex
        { { 0xf7 },                false },
        { { 0xf8 },                false },   // system messages
        { { 0xf2, 0, 0 },          false },
        { { 0xff },                false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReceivedMidi::isWholeChannelMessage (c.bytes.data(), (int) c.bytes.size()), c.kept)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());

    EXPECT_FALSE (ReceivedMidi::isWholeChannelMessage (nullptr, 0));
}

TEST (ReceivedMidi, PassesAWellFormedBlockAsItIsAndCopiesTheRestInOrder)
{
    ReceivedMidi received;
    received.prepare();

    juce::MidiBuffer wellFormed;
    wellFormed.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    wellFormed.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
    EXPECT_EQ (&received.screen (wellFormed), &wellFormed);

    const juce::MidiBuffer empty;
    EXPECT_EQ (&received.screen (empty), &empty);

    juce::MidiBuffer mixed;
    const juce::uint8 shortNoteOn[] = { 0x90, 61 }, sysex[] = { 0xf0, 1, 0xf7 };
    mixed.addEvent (shortNoteOn, 2, 0);
    mixed.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 10);
    mixed.addEvent (sysex, 3, 20);
    mixed.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 30);

    const auto& kept = received.screen (mixed);
    ASSERT_EQ (kept.getNumEvents(), 2);

    auto event = kept.begin();
    EXPECT_EQ ((*event).samplePosition, 10);
    EXPECT_TRUE ((*event).getMessage().isNoteOn());
    ++event;
    EXPECT_EQ ((*event).samplePosition, 30);
    EXPECT_TRUE ((*event).getMessage().isController());

    // The next block starts afresh.
    juce::MidiBuffer onlyOdd;
    onlyOdd.addEvent (shortNoteOn, 2, 0);
    EXPECT_TRUE (received.screen (onlyOdd).isEmpty());
}

TEST (ReceivedMidi, KeepsNoMoreThanItsReserve)
{
    ReceivedMidi received;
    received.prepare();

    juce::MidiBuffer flood;
    const juce::uint8 shortNoteOn[] = { 0x90 };
    flood.addEvent (shortNoteOn, 1, 0);

    for (int i = 0; i < 10000; ++i)
        flood.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);

    const auto& kept = received.screen (flood);
    EXPECT_LE (kept.data.size(), ReceivedMidi::reservedBytes);
    EXPECT_EQ (kept.getNumEvents(), ReceivedMidi::reservedBytes / 9);
    EXPECT_EQ (kept.getLastEventTime(), ReceivedMidi::reservedBytes / 9 - 1);
}
