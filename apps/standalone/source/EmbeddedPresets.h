#pragma once

#include <cstddef>
#include <vector>

namespace quarn::standalone
{

/** One factory preset file compiled into the app. */
struct EmbeddedPreset
{
    const unsigned char* data;
    std::size_t size;
};

/** The factory presets' files as the build wrote them from presets/factory.tsv, in its order. */
std::vector<EmbeddedPreset> getEmbeddedFactoryPresets();

} // namespace quarn::standalone
