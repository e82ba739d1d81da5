#pragma once

#include "lv2host/UridMap.h"

#include <lilv/lilv.h>

#include <string>
#include <vector>

namespace quarn::lv2host
{

/** A parameter as the plug-in's TTL declares it (patch:writable). */
struct ParameterDescription
{
    std::string uri, label;
    float defaultValue = 0.0f, minimum = 0.0f, maximum = 0.0f;
    std::string range, unit;    // the URIs of its rdfs:range and units:unit, empty if it has none
};

/** A preset as the bundle lists it (pset:Preset). */
struct PresetDescription
{
    std::string uri, label;
};

/** One LV2 plug-in found through lilv in one bundle folder, with the world that knows it and the
    host's URID map that its instances share. Throws std::runtime_error if the bundle does not
    hold the plug-in.
*/
class Lv2Plugin
{
public:
    Lv2Plugin (const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2Plugin();

    Lv2Plugin (const Lv2Plugin&) = delete;
    Lv2Plugin& operator= (const Lv2Plugin&) = delete;

    LilvWorld* getWorld() const noexcept              { return world; }
    const LilvPlugin* getPlugin() const noexcept      { return plugin; }
    UridMap& getUridMap() const noexcept              { return uridMap; }
    const std::string& getUri() const noexcept        { return uri; }

    /** The port's index, found by its symbol; throws if there is none. */
    uint32_t getPortIndex (const char* symbol) const;

    std::vector<ParameterDescription> getParameters() const;
    std::vector<PresetDescription> getPresets() const;

    /** The plug-in's value of a property that its description gives once (such as
        doap:license), as text or URI; empty if it has none.
    */
    std::string getPluginProperty (const char* predicate) const;

private:
    float getNumber (const LilvNode* subject, const char* predicate) const;
    std::string getUriOf (const LilvNode* subject, const char* predicate) const;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::string uri;
    mutable UridMap uridMap;
};

} // namespace quarn::lv2host
