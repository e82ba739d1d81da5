#include "../../apps/quarn-play/MidiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The sequencer thread's hand-over to the audio thread: every message arrives once and in order,
// or is counted as dropped when the ring was full. Also run under ThreadSanitizer
// (scripts/test-sanitizers.sh thread).
namespace
{
    // A message numbered by its 18 bits: 4 in the status byte's channel, 14 in the data bytes.
    MidiQueue::Message numbered (int i)
    {
        MidiQueue::Message message;
        message.bytes[0] = (std::uint8_t) (0x90 | ((i >> 14) & 15));
        message.bytes[1] = (std::uint8_t) (i & 127);
        message.bytes[2] = (std::uint8_t) ((i >> 7) & 127);
        message.size = 3;
        return message;
    }

    int numberOf (const MidiQueue::Message& message)
    {
        return ((message.bytes[0] & 15) << 14) | (message.bytes[2] << 7) | message.bytes[1];
    }
}

TEST (MidiQueue, AFullRingDropsAndCountsTheRest)
{
    auto queue = std::make_unique<MidiQueue>();

    for (int i = 0; i < 5000; ++i)
        queue->push (numbered (i));

    std::vector<int> received;
    queue->popAll ([&] (const MidiQueue::Message& message) { received.push_back (numberOf (message)); });

    ASSERT_FALSE (received.empty());
    EXPECT_EQ ((int) received.size() + queue->getDropped(), 5000);
    EXPECT_GT (queue->getDropped(), 0);

    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ (received[i], (int) i);

    // Room again once read.
    queue->push (numbered (7));
    received.clear();
    queue->popAll ([&] (const MidiQueue::Message& message) { received.push_back (numberOf (message)); });
    EXPECT_EQ (received, std::vector<int> { 7 });
}

TEST (MidiQueue, HandsEveryMessageOverInOrderBetweenTwoThreads)
{
    constexpr int numMessages = 200000;
    auto queue = std::make_unique<MidiQueue>();
    std::atomic<bool> producing { true };
    std::vector<int> received;
    received.reserve (numMessages);

    std::thread producer ([&]
    {
        for (int i = 0; i < numMessages; ++i)
        {
            queue->push (numbered (i));

            if (i % 64 == 0)
                std::this_thread::yield();
        }

        producing = false;
    });

    const auto drain = [&]
    {
        queue->popAll ([&] (const MidiQueue::Message& message) { received.push_back (numberOf (message)); });
    };

    while (producing)
        drain();

    producer.join();
    drain();

    ASSERT_FALSE (received.empty());
    EXPECT_EQ ((int) received.size() + queue->getDropped(), numMessages);

    // In order, skipping only the dropped ones.
    auto skipped = received.front();

    for (size_t i = 1; i < received.size(); ++i)
    {
        ASSERT_GT (received[i], received[i - 1]);
        skipped += received[i] - received[i - 1] - 1;
    }

    skipped += numMessages - 1 - received.back();
    EXPECT_EQ (skipped, queue->getDropped());
}
