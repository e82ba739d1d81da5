#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quarn::lv2host
{

/** The host's URID map and unmap features: each URI gets the next number, from 1. Safe to call
    from any thread, as LV2 allows.
*/
class UridMap
{
public:
    UridMap();

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* getMapFeature() noexcept        { return &mapFeature; }
    LV2_URID_Unmap* getUnmapFeature() noexcept    { return &unmapFeature; }

private:
    mutable std::mutex lock;
    std::map<std::string, LV2_URID> uris;
    std::vector<const std::string*> byUrid;
    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;
};

} // namespace quarn::lv2host
