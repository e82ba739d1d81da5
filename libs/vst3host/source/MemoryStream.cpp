#include "vst3host/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace quarn::vst3host
{

using namespace Steinberg;

MemoryStream::MemoryStream (std::vector<std::uint8_t> initialData)
    : data (std::move (initialData))
{
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    const auto available = std::max<int64> (0, static_cast<int64> (data.size()) - position);
    const auto count = static_cast<int32> (std::min<int64> (numBytes, available));

    if (count > 0)
        std::memcpy (buffer, data.data() + position, static_cast<size_t> (count));

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = count;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    const auto end = static_cast<size_t> (position) + static_cast<size_t> (numBytes);

    if (end > data.size())
        data.resize (end);

    if (numBytes > 0)
        std::memcpy (data.data() + position, buffer, static_cast<size_t> (numBytes));

    position += numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;

    switch (mode)
    {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = position; break;
        case kIBSeekEnd: base = static_cast<int64> (data.size()); break;
        default: return kInvalidArgument;
    }

    if (base + pos < 0)
        return kInvalidArgument;

    position = base + pos;

    if (result != nullptr)
        *result = position;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = position;
    return kResultOk;
}

} // namespace quarn::vst3host
