#pragma once

#include "vst3host/ComObject.h"

#include <pluginterfaces/base/ibstream.h>

#include <cstdint>
#include <vector>

namespace quarn::vst3host
{

/** An IBStream over a growable byte vector, used to carry plug-in state. */
class MemoryStream final : public ComObject<Steinberg::IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initialData);

    const std::vector<std::uint8_t>& getData() const noexcept  { return data; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

private:
    std::vector<std::uint8_t> data;
    Steinberg::int64 position = 0;
};

} // namespace quarn::vst3host
