#include "ValueTreeDataGuard.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace
{
    // The framework's trailer holds one tree with one property, the bypass state; a later version
    // or another wrapper may store a few more. These bounds leave room for many times that and
    // keep the work small: a tree's properties cost their number squared to set.
    constexpr int maxValuesPerTree = 64;   // its properties and the elements of their arrays
    constexpr int maxTrees = 64;

    // The markers of var's stream format.
    enum ValueMarker
    {
        intMarker = 1,
        trueMarker = 2,
        falseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8
    };

    /** InputStream::readCompressedInt, or nothing for the one encoding that it negates past the
        range of int: the lowest int with the sign bit set.
    */
    std::optional<int> readCompressedInt (juce::InputStream& in)
    {
        const auto sizeByte = (juce::uint8) in.readByte();

        if (sizeByte == 0)
            return 0;

        const auto numBytes = sizeByte & 0x7f;

        if (numBytes > 4)
            return 0;

        char bytes[4] = {};

        if (in.read (bytes, numBytes) != numBytes)
            return 0;

        const auto magnitude = (int) juce::ByteOrder::littleEndianInt (bytes);

        if ((sizeByte & 0x80) == 0)
            return magnitude;

        if (magnitude == std::numeric_limits<int>::min())
            return std::nullopt;

        return -magnitude;
    }

    /** Follows ValueTree::readFromStream and var::readFromStream through the stream. */
    class TreeScreen
    {
    public:
        TreeScreen (const void* data, size_t numBytes)  : in (data, numBytes, false) {}

        bool isSafe()
        {
            return readTree() != Outcome::malformed;
        }

    private:
        enum class Outcome
        {
            tree,
            invalidTree,   // read for an empty type, where the reading of its parent's children stops
            malformed
        };

        Outcome readTree()
        {
            if (in.readString().isEmpty())
                return Outcome::invalidTree;

            const auto numProperties = readCompressedInt (in);

            if (! numProperties || *numProperties > maxValuesPerTree)
                return Outcome::malformed;

            if (*numProperties < 0)
                return Outcome::tree;   // read as a tree with neither properties nor children

            auto valuesLeft = maxValuesPerTree - *numProperties;

            // A property without a name is skipped with no value read.
            for (int i = 0; i < *numProperties; ++i)
                if (in.readString().isNotEmpty() && ! readValue (valuesLeft))
                    return Outcome::malformed;

            const auto numChildren = readCompressedInt (in);

            // The framework reserves room for all the children the count claims.
            if (! numChildren || *numChildren > treesLeft)
                return Outcome::malformed;

            treesLeft -= std::max (0, *numChildren);

            for (int i = 0; i < *numChildren; ++i)
            {
                const auto child = readTree();

                if (child == Outcome::malformed)
                    return Outcome::malformed;

                if (child == Outcome::invalidTree)
                    break;
            }

            return Outcome::tree;
        }

        bool readValue (int& valuesLeft)
        {
            const auto numBytes = readCompressedInt (in);

            if (! numBytes)
                return false;

            if (*numBytes <= 0)
                return true;   // read as void, with nothing more taken from the stream

            switch (in.readByte())
            {
                case intMarker:     in.skipNextBytes (4); break;
                case trueMarker:
                case falseMarker:   break;
                case doubleMarker:
                case int64Marker:   in.skipNextBytes (8); break;

                case binaryMarker:
                    // Allocated at the size claimed before it is read.
                    if (*numBytes - 1 > in.getNumBytesRemaining())
                        return false;

                    in.skipNextBytes (*numBytes - 1);
                    break;

                case arrayMarker:
                {
                    const auto numElements = readCompressedInt (in);

                    if (! numElements || *numElements > valuesLeft)
                        return false;

                    valuesLeft -= std::max (0, *numElements);

                    for (int i = 0; i < *numElements; ++i)
                        if (! readValue (valuesLeft))
                            return false;

                    break;
                }

                // A string is read as far as the stream goes; anything else is skipped.
                default:            in.skipNextBytes (*numBytes - 1); break;
            }

            return true;
        }

        juce::MemoryInputStream in;
        int treesLeft = maxTrees - 1;
    };
}

bool isSafeToReadAsValueTree (const void* data, size_t numBytes)
{
    return TreeScreen (data, numBytes).isSafe();
}
