#include "lv2host/UridMap.h"

namespace quarn::lv2host
{

UridMap::UridMap()
{
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    };

    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<UridMap*> (handle)->unmap (urid);
    };
}

LV2_URID UridMap::map (const char* uri)
{
    if (uri == nullptr)
        return 0;

    const std::lock_guard<std::mutex> guard (lock);
    const auto [it, inserted] = uris.emplace (uri, static_cast<LV2_URID> (byUrid.size() + 1));

    if (inserted)
        byUrid.push_back (&it->first);

    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return urid >= 1 && urid <= byUrid.size() ? byUrid[urid - 1]->c_str() : nullptr;
}

} // namespace quarn::lv2host
