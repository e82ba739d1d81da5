#include "lv2host/Lv2Instance.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quarn::lv2host
{

namespace
{
    constexpr uint32_t atomBufferBytes = 1 << 16;

    std::vector<uint64_t> makeAtomBuffer()
    {
        return std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t), 0);
    }
}

//==============================================================================
InstanceFeatures::InstanceFeatures (UridMap& map, double sampleRate, int32_t maxBlockLength)
    : uridMap (map)
{
    const auto intType = uridMap.map (LV2_ATOM__Int);
    const auto rate = static_cast<float> (sampleRate);

    addOption (uridMap.map (LV2_BUF_SIZE__maxBlockLength), intType, &maxBlockLength, sizeof (maxBlockLength));
    addOption (uridMap.map (LV2_BUF_SIZE__nominalBlockLength), intType, &maxBlockLength, sizeof (maxBlockLength));
    addOption (uridMap.map (LV2_PARAMETERS__sampleRate), uridMap.map (LV2_ATOM__Float), &rate, sizeof (rate));
}

void InstanceFeatures::addOption (LV2_URID key, LV2_URID type, const void* value, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (value);
    optionValues.emplace_back (bytes, bytes + size);
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, size, type, nullptr });
}

void InstanceFeatures::removeOption (LV2_URID key)
{
    for (size_t i = options.size(); i-- > 0;)
    {
        if (options[i].key == key)
        {
            options.erase (options.begin() + (std::ptrdiff_t) i);
            optionValues.erase (optionValues.begin() + (std::ptrdiff_t) i);
        }
    }
}

const LV2_Feature* const* InstanceFeatures::get()
{
    // The option values' copies may have moved since they were added: point at them now.
    terminatedOptions = options;

    for (size_t i = 0; i < options.size(); ++i)
        terminatedOptions[i].value = optionValues[i].data();

    terminatedOptions.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, uridMap.getMapFeature() };
    unmapFeature = { LV2_URID__unmap, uridMap.getUnmapFeature() };
    optionsFeature = { LV2_OPTIONS__options, terminatedOptions.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    list.clear();

    if (withMap)
        list.push_back (&mapFeature);

    list.push_back (&unmapFeature);

    if (withOptions)
        list.push_back (&optionsFeature);

    if (withBoundedBlockLength)
        list.push_back (&boundedFeature);

    list.push_back (nullptr);
    return list.data();
}

//==============================================================================
Lv2Instance::Lv2Instance (const Lv2Plugin& pluginToUse, LilvInstance* instanceToUse)
    : plugin (pluginToUse),
      instance (instanceToUse),
      inputBuffer (makeAtomBuffer()),
      outputBuffer (makeAtomBuffer()),
      outputCapacity (atomBufferBytes),
      audioLeftPort (plugin.getPortIndex ("audio_out_1")),
      audioRightPort (plugin.getPortIndex ("audio_out_2")),
      inputPort (plugin.getPortIndex ("in")),
      outputPort (plugin.getPortIndex ("out"))
{
}

Lv2Instance::Lv2Instance (const Lv2Plugin& pluginToUse, double sampleRate, int32_t maxBlockLength)
    : Lv2Instance (pluginToUse, [&]
      {
          InstanceFeatures features (pluginToUse.getUridMap(), sampleRate, maxBlockLength);

          if (auto* created = lilv_plugin_instantiate (pluginToUse.getPlugin(), sampleRate, features.get()))
              return created;

          throw std::runtime_error ("The plug-in refused to instantiate");
      }())
{
}

std::unique_ptr<Lv2Instance> Lv2Instance::create (const Lv2Plugin& plugin, double sampleRate, InstanceFeatures& features)
{
    if (auto* created = lilv_plugin_instantiate (plugin.getPlugin(), sampleRate, features.get()))
        return std::unique_ptr<Lv2Instance> (new Lv2Instance (plugin, created));

    return nullptr;
}

Lv2Instance::~Lv2Instance()
{
    deactivate();
    lilv_instance_free (instance);
}

void Lv2Instance::activate()
{
    if (! active)
        lilv_instance_activate (instance);

    active = true;
}

void Lv2Instance::deactivate()
{
    if (active)
        lilv_instance_deactivate (instance);

    active = false;
}

LV2_Handle Lv2Instance::getHandle() const noexcept                  { return lilv_instance_get_handle (instance); }
const LV2_Descriptor* Lv2Instance::getDescriptor() const noexcept   { return lilv_instance_get_descriptor (instance); }

void Lv2Instance::connectPort (uint32_t index, void* data)
{
    lilv_instance_connect_port (instance, index, data);
}

//==============================================================================
void Lv2Instance::writeEvent (int64_t frame, LV2_URID type, const void* body, uint32_t size)
{
    const auto eventBytes = lv2_atom_pad_size (static_cast<uint32_t> (sizeof (LV2_Atom_Event)) + size);

    if (sizeof (LV2_Atom_Sequence) + inputEnd + eventBytes > atomBufferBytes)
        throw std::runtime_error ("Too many events for one block");

    auto* bytes = reinterpret_cast<uint8_t*> (inputBuffer.data()) + sizeof (LV2_Atom_Sequence) + inputEnd;
    std::memset (bytes, 0, eventBytes);

    LV2_Atom_Event event {};
    event.time.frames = frame;
    event.body.size = size;
    event.body.type = type;
    std::memcpy (bytes, &event, sizeof (event));

    if (size > 0)
        std::memcpy (bytes + sizeof (event), body, size);
    inputEnd += eventBytes;
}

void Lv2Instance::addEvent (int64_t frame, LV2_URID type, const void* body, uint32_t size)
{
    writeEvent (frame, type, body, size);
}

void Lv2Instance::addMidi (int64_t frame, std::vector<uint8_t> bytes)
{
    writeEvent (frame, plugin.getUridMap().map (LV2_MIDI__MidiEvent), bytes.data(), static_cast<uint32_t> (bytes.size()));
}

void Lv2Instance::setParameter (const std::string& id, double value, int64_t frame, bool asDouble)
{
    auto& map = plugin.getUridMap();

    // patch:Set { patch:property <uri:id> ; patch:value value }, written with the forge.
    std::vector<uint64_t> body (16, 0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, map.getMapFeature());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (body.data()), body.size() * sizeof (uint64_t));

    LV2_Atom_Forge_Frame frameOfObject;
    lv2_atom_forge_object (&forge, &frameOfObject, 0, map.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, map.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, map.map ((plugin.getUri() + ":" + id).c_str()));
    lv2_atom_forge_key (&forge, map.map (LV2_PATCH__value));

    if (asDouble)
        lv2_atom_forge_double (&forge, value);
    else
        lv2_atom_forge_float (&forge, static_cast<float> (value));

    lv2_atom_forge_pop (&forge, &frameOfObject);

    const auto* object = reinterpret_cast<const LV2_Atom*> (body.data());
    writeEvent (frame, object->type, object + 1, object->size);
}

void Lv2Instance::setRawInput (const std::vector<uint8_t>& bytes)
{
    rawInput = bytes;
    rawInput.resize (std::max<size_t> (rawInput.size(), atomBufferBytes), 0);
    hasRawInput = true;
}

void Lv2Instance::setOutputCapacity (uint32_t numBytes)
{
    outputCapacity = std::min (numBytes, atomBufferBytes);
}

void Lv2Instance::run (uint32_t numSamples, bool connectAudio, bool connectInput, bool connectOutput)
{
    leftChannel.assign (numSamples, 0.0f);
    rightChannel.assign (numSamples, 0.0f);

    auto& map = plugin.getUridMap();
    auto* input = reinterpret_cast<LV2_Atom_Sequence*> (inputBuffer.data());
    input->atom.type = map.map (LV2_ATOM__Sequence);
    input->atom.size = static_cast<uint32_t> (sizeof (LV2_Atom_Sequence_Body)) + inputEnd;
    input->body.unit = 0;
    input->body.pad = 0;

    // The output's header announces its capacity, as LV2 hosts do.
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (outputBuffer.data());
    output->atom.type = map.map (LV2_ATOM__Chunk);
    output->atom.size = outputCapacity;

    void* inputData = hasRawInput ? static_cast<void*> (rawInput.data()) : static_cast<void*> (input);

    connectPort (audioLeftPort, connectAudio ? leftChannel.data() : nullptr);
    connectPort (audioRightPort, connectAudio ? rightChannel.data() : nullptr);
    connectPort (inputPort, connectInput ? inputData : nullptr);
    connectPort (outputPort, connectOutput ? static_cast<void*> (output) : nullptr);

    lilv_instance_run (instance, numSamples);

    inputEnd = 0;
    hasRawInput = false;
}

//==============================================================================
const LV2_State_Interface* Lv2Instance::getStateInterface() const
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr)
        throw std::runtime_error ("The plug-in has no state interface");

    return state;
}

std::string Lv2Instance::saveState() const
{
    auto& map = plugin.getUridMap();
    auto* state = lilv_state_new_from_instance (plugin.getPlugin(), instance, map.getMapFeature(),
                                                nullptr, nullptr, nullptr, nullptr,
                                                [] (const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; },
                                                nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);

    if (state == nullptr)
        throw std::runtime_error ("lilv could not save the state");

    auto* text = lilv_state_to_string (plugin.getWorld(), map.getMapFeature(), map.getUnmapFeature(), state,
                                       "urn:quarn:test-state", nullptr);
    std::string result (text != nullptr ? text : "");
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2Instance::restoreState (const std::string& turtle)
{
    auto* state = lilv_state_new_from_string (plugin.getWorld(), plugin.getUridMap().getMapFeature(), turtle.c_str());

    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free (state);
    return true;
}

bool Lv2Instance::restorePreset (const std::string& presetUri)
{
    auto* node = lilv_new_uri (plugin.getWorld(), presetUri.c_str());
    auto* state = lilv_state_new_from_world (plugin.getWorld(), plugin.getUridMap().getMapFeature(), node);
    lilv_node_free (node);

    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free (state);
    return true;
}

LV2_State_Status Lv2Instance::restoreProperty (const std::string& key, const void* value, size_t size, LV2_URID type, uint32_t flags)
{
    struct Offer
    {
        LV2_URID key;
        const void* value;
        size_t size;
        LV2_URID type;
        uint32_t flags;
    };

    const Offer offer { plugin.getUridMap().map ((plugin.getUri() + ":" + key).c_str()), value, size, type, flags };

    const auto retrieve = [] (LV2_State_Handle handle, uint32_t wanted, size_t* sizeOut, uint32_t* typeOut, uint32_t* flagsOut) -> const void*
    {
        const auto& o = *static_cast<const Offer*> (handle);

        if (wanted != o.key)
            return nullptr;

        *sizeOut = o.size;
        *typeOut = o.type;
        *flagsOut = o.flags;
        return o.value;
    };

    const LV2_Feature* noFeatures[] { nullptr };
    return getStateInterface()->restore (getHandle(), retrieve, const_cast<Offer*> (&offer), 0, noFeatures);
}

std::vector<Lv2Instance::Property> Lv2Instance::storeProperties() const
{
    std::vector<Property> properties;

    save ([&properties] (const Property& property)
    {
        properties.push_back (property);
        return LV2_STATE_SUCCESS;
    });

    return properties;
}

LV2_State_Status Lv2Instance::save (const std::function<LV2_State_Status (const Property&)>& store) const
{
    struct Collector
    {
        const UridMap& map;
        const std::function<LV2_State_Status (const Property&)>& store;
    };

    Collector collector { plugin.getUridMap(), store };

    const auto storeFunction = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
    {
        auto& c = *static_cast<Collector*> (handle);
        const auto* bytes = static_cast<const uint8_t*> (value);
        const auto* uri = c.map.unmap (key);
        return c.store ({ uri != nullptr ? uri : "", { bytes, bytes + size }, type });
    };

    const LV2_Feature* noFeatures[] { nullptr };
    return getStateInterface()->save (getHandle(), storeFunction, &collector, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, noFeatures);
}

} // namespace quarn::lv2host
