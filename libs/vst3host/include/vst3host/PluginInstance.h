#pragma once

#include "vst3host/ComponentHandler.h"
#include "vst3host/EventList.h"
#include "vst3host/Module.h"
#include "vst3host/ParameterChanges.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::vst3host
{

struct BusInfo
{
    std::string name;
    Steinberg::int32 channelCount = 0;
    Steinberg::Vst::BusType busType = 0;
    Steinberg::uint32 flags = 0;
};

struct ParameterInfo
{
    Steinberg::Vst::ParamID id = 0;
    std::string title, shortTitle, units;
    Steinberg::int32 stepCount = 0;
    Steinberg::Vst::ParamValue defaultNormalizedValue = 0.0;
    Steinberg::Vst::UnitID unitId = 0;
    Steinberg::int32 flags = 0;
};

struct NoteEvent
{
    enum class Type
    {
        noteOn,
        noteOff
    };

    Type type = Type::noteOn;
    Steinberg::int32 sampleOffset = 0;
    Steinberg::int16 channel = 0;
    Steinberg::int16 pitch = 60;
    float velocity = 1.0f;
};

struct ParameterChange
{
    Steinberg::Vst::ParamID id = 0;
    Steinberg::int32 sampleOffset = 0;
    Steinberg::Vst::ParamValue value = 0.0;
};

/** An instrument created from a module, as a host sets it up: the module's
    first "Audio Module Class" and its edit controller, both initialised,
    connected to each other and given a recording component handler.

    Queries throw HostError when the plug-in refuses them; calls that drive
    the plug-in return its tresult. The instance must not outlive its Module.
*/
class PluginInstance
{
public:
    explicit PluginInstance (const Module& module);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    //==============================================================================
    Steinberg::Vst::IComponent* getComponent() const noexcept              { return component; }
    Steinberg::Vst::IAudioProcessor* getProcessor() const noexcept         { return processor; }
    Steinberg::Vst::IEditController* getController() const noexcept        { return controller; }
    Steinberg::Vst::IMidiMapping* getMidiMapping() const noexcept          { return midiMapping; }
    Steinberg::Vst::IUnitInfo* getUnitInfo() const noexcept                { return unitInfo; }
    ComponentHandler& getComponentHandler() const noexcept                 { return *componentHandler; }

    //==============================================================================
    Steinberg::int32 getBusCount (Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection) const;
    BusInfo getBusInfo (Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32 index) const;

    bool canProcessSampleSize (Steinberg::int32 symbolicSampleSize) const;
    Steinberg::uint32 getTailSamples() const;

    std::vector<ParameterInfo> getParameterInfos() const;

    //==============================================================================
    /** The component's state, as a host saves it. */
    std::vector<std::uint8_t> getState() const;

    /** Restores the component's state. */
    Steinberg::tresult setState (const std::vector<std::uint8_t>& state);

    /** Hands a component state to the controller, as a host does after setState. */
    Steinberg::tresult setControllerComponentState (const std::vector<std::uint8_t>& state);

    //==============================================================================
    /** Configures 32-bit real-time processing and sizes the per-block lists. */
    Steinberg::tresult setupProcessing (double sampleRate, Steinberg::int32 maxSamplesPerBlock);
    Steinberg::tresult setActive (bool shouldBeActive);
    Steinberg::tresult setProcessing (bool shouldBeProcessing);

    /** Prepares the per-block lists so that process() allocates nothing for blocks of up to
        1024 notes and changes of up to numParameters parameters, 64 points each, in and out.
    */
    void reserveParameterQueues (size_t numParameters)
    {
        inputChanges->reserve (numParameters);
        outputChanges->reserve (numParameters);
    }

    /** Processes one block into the two channels of the main output bus.

        Events and changes are passed on in the given order, so each
        parameter's changes must be sorted by sample offset.
    */
    Steinberg::tresult process (Steinberg::int32 numSamples,
                                const std::vector<NoteEvent>& notes,
                                const std::vector<ParameterChange>& changes,
                                float* left,
                                float* right);

    /** Transport information passed with each block; the sample position
        advances by itself, the rest may be set by the caller.
    */
    Steinberg::Vst::ProcessContext& getProcessContext() noexcept           { return processContext; }

    /** The changes the processor reported during the last block. */
    ParameterChanges& getOutputParameterChanges() const noexcept           { return *outputChanges; }

private:
    /** Stops, disconnects and terminates whatever has been set up so far. */
    void shutDown();

    Steinberg::IPtr<HostApplication> hostApplication;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::FUnknownPtr<Steinberg::Vst::IMidiMapping> midiMapping;
    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> unitInfo;
    Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;

    Steinberg::IPtr<ComponentHandler> componentHandler { Steinberg::owned (new ComponentHandler()) };
    Steinberg::IPtr<EventList> inputEvents { Steinberg::owned (new EventList()) };
    Steinberg::IPtr<ParameterChanges> inputChanges { Steinberg::owned (new ParameterChanges()) };
    Steinberg::IPtr<ParameterChanges> outputChanges { Steinberg::owned (new ParameterChanges()) };
    Steinberg::Vst::ProcessContext processContext {};
    Steinberg::int32 maxBlockSize = 0;
    bool active = false, processing = false;
};

} // namespace quarn::vst3host
