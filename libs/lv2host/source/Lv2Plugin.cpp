#include "lv2host/Lv2Plugin.h"

#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <memory>
#include <stdexcept>

namespace quarn::lv2host
{

namespace
{
    using NodePtr = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;
    using NodesPtr = std::unique_ptr<LilvNodes, decltype (&lilv_nodes_free)>;

    NodePtr uriNode (LilvWorld* world, const char* uri)
    {
        return { lilv_new_uri (world, uri), &lilv_node_free };
    }

    std::string getLabel (LilvWorld* world, const LilvNode* subject)
    {
        const auto predicate = uriNode (world, "http://www.w3.org/2000/01/rdf-schema#label");
        const NodePtr label { lilv_world_get (world, subject, predicate.get(), nullptr), &lilv_node_free };
        return label != nullptr ? lilv_node_as_string (label.get()) : "";
    }
}

Lv2Plugin::Lv2Plugin (const std::string& bundlePath, const std::string& pluginUri)
    : world (lilv_world_new()), uri (pluginUri)
{
    // Only the bundle is loaded, so that no other plug-in on the machine is looked at.
    auto directory = bundlePath;

    if (directory.empty() || directory.back() != '/')
        directory += '/';

    const NodePtr bundle { lilv_new_file_uri (world, nullptr, directory.c_str()), &lilv_node_free };
    lilv_world_load_bundle (world, bundle.get());

    const auto pluginNode = uriNode (world, pluginUri.c_str());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode.get());

    if (plugin == nullptr)
    {
        lilv_world_free (world);
        throw std::runtime_error ("No LV2 plug-in " + pluginUri + " in " + bundlePath);
    }

    // Loads the plug-in's data files, which the queries below read.
    lilv_node_free (lilv_plugin_get_name (plugin));
}

Lv2Plugin::~Lv2Plugin()
{
    lilv_world_free (world);
}

uint32_t Lv2Plugin::getPortIndex (const char* symbol) const
{
    const NodePtr symbolNode { lilv_new_string (world, symbol), &lilv_node_free };

    if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode.get()))
        return lilv_port_get_index (plugin, port);

    throw std::runtime_error (std::string ("No port ") + symbol + " on " + uri);
}

float Lv2Plugin::getNumber (const LilvNode* subject, const char* predicate) const
{
    const auto predicateNode = uriNode (world, predicate);
    const NodePtr value { lilv_world_get (world, subject, predicateNode.get(), nullptr), &lilv_node_free };
    return value != nullptr ? lilv_node_as_float (value.get()) : 0.0f;
}

std::string Lv2Plugin::getUriOf (const LilvNode* subject, const char* predicate) const
{
    const auto predicateNode = uriNode (world, predicate);
    const NodePtr value { lilv_world_get (world, subject, predicateNode.get(), nullptr), &lilv_node_free };
    return value != nullptr && lilv_node_is_uri (value.get()) ? lilv_node_as_uri (value.get()) : "";
}

std::string Lv2Plugin::getPluginProperty (const char* predicate) const
{
    const auto predicateNode = uriNode (world, predicate);
    const NodePtr value { lilv_world_get (world, lilv_plugin_get_uri (plugin), predicateNode.get(), nullptr), &lilv_node_free };
    return value != nullptr ? lilv_node_as_string (value.get()) : "";
}

std::vector<ParameterDescription> Lv2Plugin::getParameters() const
{
    const auto writable = uriNode (world, LV2_PATCH__writable);
    const NodesPtr nodes { lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr),
                           &lilv_nodes_free };

    std::vector<ParameterDescription> result;

    LILV_FOREACH (nodes, i, nodes.get())
    {
        const auto* node = lilv_nodes_get (nodes.get(), i);
        result.push_back ({ lilv_node_as_uri (node),
                            getLabel (world, node),
                            getNumber (node, LV2_CORE__default),
                            getNumber (node, LV2_CORE__minimum),
                            getNumber (node, LV2_CORE__maximum),
                            getUriOf (node, "http://www.w3.org/2000/01/rdf-schema#range"),
                            getUriOf (node, LV2_UNITS__unit) });
    }

    return result;
}

std::vector<PresetDescription> Lv2Plugin::getPresets() const
{
    const auto presetClass = uriNode (world, LV2_PRESETS__Preset);
    const NodesPtr presets { lilv_plugin_get_related (plugin, presetClass.get()), &lilv_nodes_free };

    std::vector<PresetDescription> result;

    LILV_FOREACH (nodes, i, presets.get())
    {
        const auto* preset = lilv_nodes_get (presets.get(), i);
        lilv_world_load_resource (world, preset);
        result.push_back ({ lilv_node_as_uri (preset), getLabel (world, preset) });
    }

    return result;
}

} // namespace quarn::lv2host
