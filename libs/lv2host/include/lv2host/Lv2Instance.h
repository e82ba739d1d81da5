#pragma once

#include "lv2host/Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn::lv2host
{

/** The features and options a host passes to instantiate. The standard set has the URID map
    and unmap, the options (maxBlockLength and nominalBlockLength as atom:Int, the sample rate as
    atom:Float) and bounded block length; a caller may change any of them before instantiating.
*/
struct InstanceFeatures
{
    InstanceFeatures (UridMap& uridMap, double sampleRate, int32_t maxBlockLength);

    InstanceFeatures (const InstanceFeatures&) = delete;
    InstanceFeatures& operator= (const InstanceFeatures&) = delete;

    /** Adds an option whose value is a copy of the given bytes. */
    void addOption (LV2_URID key, LV2_URID type, const void* value, uint32_t size);

    /** Removes every option with the given key. */
    void removeOption (LV2_URID key);

    /** The null-terminated feature list, valid until this object changes. */
    const LV2_Feature* const* get();

    UridMap& uridMap;
    bool withOptions = true, withBoundedBlockLength = true, withMap = true;

private:
    std::vector<std::vector<uint8_t>> optionValues;
    std::vector<LV2_Options_Option> options, terminatedOptions;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    std::vector<const LV2_Feature*> list;
};

/** One instance of an LV2 instrument with a MIDI atom input, an atom output and a stereo audio
    output, driven block by block as a host drives it. The instance must not outlive its plug-in.
*/
class Lv2Instance
{
public:
    /** Instantiates with the standard features; throws std::runtime_error if refused. */
    Lv2Instance (const Lv2Plugin& plugin, double sampleRate, int32_t maxBlockLength);

    /** Instantiates with the given features; returns nullptr if the plug-in refuses. */
    static std::unique_ptr<Lv2Instance> create (const Lv2Plugin& plugin, double sampleRate, InstanceFeatures& features);

    ~Lv2Instance();

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    void activate();
    void deactivate();

    //==============================================================================
    /** Queues a MIDI event for the next block, at the given frame of it. */
    void addMidi (int64_t frame, std::vector<uint8_t> bytes);
    void noteOn (int64_t frame, uint8_t pitch, uint8_t velocity)     { addMidi (frame, { 0x90, pitch, velocity }); }
    void noteOff (int64_t frame, uint8_t pitch)                      { addMidi (frame, { 0x80, pitch, 0 }); }

    /** Queues a patch:Set of the parameter with the given ID (the last part of its URI) for
        the next block, its value as atom:Float or, if asDouble, atom:Double.
    */
    void setParameter (const std::string& id, double value, int64_t frame = 0, bool asDouble = false);

    /** Queues an event of any type, with the given body. */
    void addEvent (int64_t frame, LV2_URID type, const void* body, uint32_t size);

    /** Replaces the input sequence of the next block with these bytes, atom header included. */
    void setRawInput (const std::vector<uint8_t>& bytes);

    /** The capacity the atom output announces from the next block on, header included. */
    void setOutputCapacity (uint32_t numBytes);

    /** Runs one block of numSamples into left() and right() and clears the queued events.
        connectAudio, connectInput and connectOutput false leave those ports unconnected.
    */
    void run (uint32_t numSamples, bool connectAudio = true, bool connectInput = true, bool connectOutput = true);

    const std::vector<float>& left() const noexcept      { return leftChannel; }
    const std::vector<float>& right() const noexcept     { return rightChannel; }
    const LV2_Atom_Sequence& output() const noexcept     { return *reinterpret_cast<const LV2_Atom_Sequence*> (outputBuffer.data()); }

    /** Connects any port to any buffer, as a host may. */
    void connectPort (uint32_t index, void* data);

    //==============================================================================
    /** The state as the host saves it (lilv_state_new_from_instance), in Turtle. */
    std::string saveState() const;

    /** Restores a state saved by saveState; false if lilv cannot read it. */
    bool restoreState (const std::string& turtle);

    /** Restores one of the bundle's presets, as a host loads it; false if lilv cannot read it. */
    bool restorePreset (const std::string& presetUri);

    /** Calls the state interface's restore with one property whose value the caller gives:
        key is the last part of its URI, after the plug-in's URI and ':'.
    */
    LV2_State_Status restoreProperty (const std::string& key, const void* value, size_t size, LV2_URID type, uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);

    /** Calls the state interface's save; the properties' keys and values go to the returned list. */
    struct Property { std::string key; std::vector<uint8_t> value; LV2_URID type = 0; };
    std::vector<Property> storeProperties() const;

    /** Calls the state interface's save with a store function that hands each property to the
        given function and answers as it does; returns the save's answer.
    */
    LV2_State_Status save (const std::function<LV2_State_Status (const Property&)>& store) const;

    LV2_Handle getHandle() const noexcept;
    const LV2_Descriptor* getDescriptor() const noexcept;
    const Lv2Plugin& getPlugin() const noexcept             { return plugin; }

private:
    Lv2Instance (const Lv2Plugin& plugin, LilvInstance* instance);

    void writeEvent (int64_t frame, LV2_URID type, const void* body, uint32_t size);
    const LV2_State_Interface* getStateInterface() const;

    const Lv2Plugin& plugin;
    LilvInstance* instance = nullptr;
    bool active = false;

    // Atom buffers are 64-bit aligned, as LV2 requires.
    std::vector<uint64_t> inputBuffer, outputBuffer;
    uint32_t inputEnd = 0, outputCapacity = 0;
    std::vector<uint8_t> rawInput;
    bool hasRawInput = false;
    std::vector<float> leftChannel, rightChannel;
    uint32_t audioLeftPort = 0, audioRightPort = 0, inputPort = 0, outputPort = 0;
};

} // namespace quarn::lv2host
