#pragma once

#include <cstddef>

/*  Guards juce::ValueTree::readFromData against data crafted to harm it, such as the private data
    in the trailer that the framework's plug-in wrappers append to a saved state.

    readFromData trusts the counts in its stream: a crafted block could make it allocate
    gigabytes, loop for billions of steps or recurse until the stack runs out. Each property it
    sets scans the names set before it, so even counts that fit the block cost the square of
    their size. And one encoding of a count makes InputStream::readCompressedInt negate the
    lowest int, which is undefined.
*/

/** True when ValueTree::readFromData reads the bytes at a cost bounded by their size, with no
    undefined behaviour: the bytes are read just as it reads them, up to where it stops, and every
    count it meets is checked. Each tree holds at most 64 values (its properties and the elements
    of their arrays) and the whole at most 64 trees; binary data fits in the bytes that remain.
    Counts below zero read as nothing, as they do there.
*/
bool isSafeToReadAsValueTree (const void* data, size_t numBytes);
