#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** Hands MIDI messages from the sequencer thread to the audio thread without a lock: a
    single-producer, single-consumer ring of fixed size (the framework's AbstractFifo). A message
    that finds the ring full is dropped and counted.
*/
class MidiQueue
{
public:
    struct Message
    {
        std::uint8_t bytes[3] {};
        std::uint8_t size = 0;
    };

    /** The producer's call. */
    void push (const Message& message) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            ++dropped;
            return;
        }

        messages[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = message;
    }

    /** The consumer's call: every message waiting, in order. */
    template <typename Callback>
    void popAll (Callback&& callback) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());
        scope.forEach ([&] (int index) { callback (messages[(size_t) index]); });
    }

    int getDropped() const noexcept     { return dropped.load(); }

private:
    static constexpr int capacity = 4096;
    juce::AbstractFifo fifo { capacity };
    std::array<Message, capacity> messages;
    std::atomic<int> dropped { 0 };
};
