#include "vst3host/PluginInstance.h"

#include "vst3host/HostError.h"
#include "vst3host/MemoryStream.h"
#include "vst3host/StringConversion.h"

#include <cstring>

namespace quarn::vst3host
{

using namespace Steinberg;

namespace
{
    /** Creates a class from the factory and initialises it; releases it again and throws if either fails. */
    template <typename Interface>
    IPtr<Interface> createInitialised (IPluginFactory& factory, const TUID cid, FUnknown* context, const std::string& what)
    {
        Interface* created = nullptr;

        if (factory.createInstance (reinterpret_cast<FIDString> (cid),
                                    reinterpret_cast<FIDString> (getTUID<Interface>()),
                                    reinterpret_cast<void**> (&created)) != kResultOk
            || created == nullptr)
        {
            throw HostError ("Cannot create the " + what);
        }

        auto object = owned (created);

        if (object->initialize (context) != kResultOk)
            throw HostError ("Cannot initialise the " + what);

        return object;
    }

    Vst::Event toEvent (const NoteEvent& note)
    {
        Vst::Event event {};
        event.sampleOffset = note.sampleOffset;

        if (note.type == NoteEvent::Type::noteOn)
        {
            event.type = Vst::Event::kNoteOnEvent;
            event.noteOn = { note.channel, note.pitch, 0.0f, note.velocity, 0, -1 };
        }
        else
        {
            event.type = Vst::Event::kNoteOffEvent;
            event.noteOff = { note.channel, note.pitch, note.velocity, -1, 0.0f };
        }

        return event;
    }
}

PluginInstance::PluginInstance (const Module& module)
    : hostApplication (module.getHostApplication())
{
    auto& factory = *module.getFactory();
    const auto componentClass = module.findClass (kVstAudioEffectClass);

    TUID cid;
    std::memcpy (cid, componentClass.cid.data(), sizeof (TUID));
    component = createInitialised<Vst::IComponent> (factory, cid, hostApplication, "audio component");

    try
    {
        processor = component;

        if (processor == nullptr)
            throw HostError ("The component is not an IAudioProcessor");

        if (component->getControllerClassId (cid) != kResultOk)
            throw HostError ("The component names no edit controller");

        controller = createInitialised<Vst::IEditController> (factory, cid, hostApplication, "edit controller");
        controller->setComponentHandler (componentHandler);

        const FUnknownPtr<Vst::IConnectionPoint> fromComponent (component), fromController (controller);

        if (fromComponent != nullptr && fromController != nullptr)
        {
            fromComponent->connect (fromController);
            fromController->connect (fromComponent);
            componentConnection = fromComponent;
            controllerConnection = fromController;
        }

        midiMapping = controller;
        unitInfo = controller;

        for (const auto& [type, direction] : { std::pair { Vst::kAudio, Vst::kOutput }, std::pair { Vst::kEvent, Vst::kInput } })
            if (getBusCount (type, direction) > 0)
                component->activateBus (type, direction, 0, true);
    }
    catch (...)
    {
        shutDown();
        throw;
    }
}

PluginInstance::~PluginInstance()
{
    shutDown();
}

void PluginInstance::shutDown()
{
    if (processing)
        setProcessing (false);

    if (active)
        setActive (false);

    if (componentConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
        componentConnection = nullptr;
        controllerConnection = nullptr;
    }

    unitInfo = nullptr;
    midiMapping = nullptr;

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller = nullptr;
    }

    processor = nullptr;

    if (component != nullptr)
    {
        component->terminate();
        component = nullptr;
    }
}

//==============================================================================
int32 PluginInstance::getBusCount (Vst::MediaType type, Vst::BusDirection direction) const
{
    return component->getBusCount (type, direction);
}

BusInfo PluginInstance::getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index) const
{
    Vst::BusInfo info {};

    if (component->getBusInfo (type, direction, index, info) != kResultOk)
        throw HostError ("getBusInfo failed for bus " + std::to_string (index));

    return { toUtf8 (info.name), info.channelCount, info.busType, info.flags };
}

bool PluginInstance::canProcessSampleSize (int32 symbolicSampleSize) const
{
    return processor->canProcessSampleSize (symbolicSampleSize) == kResultTrue;
}

uint32 PluginInstance::getTailSamples() const
{
    return processor->getTailSamples();
}

std::vector<ParameterInfo> PluginInstance::getParameterInfos() const
{
    std::vector<ParameterInfo> result;
    const auto count = controller->getParameterCount();
    result.reserve (static_cast<size_t> (count));

    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) != kResultOk)
            throw HostError ("getParameterInfo failed for parameter " + std::to_string (i));

        result.push_back ({ info.id, toUtf8 (info.title), toUtf8 (info.shortTitle), toUtf8 (info.units),
                            info.stepCount, info.defaultNormalizedValue, info.unitId, info.flags });
    }

    return result;
}

//==============================================================================
std::vector<std::uint8_t> PluginInstance::getState() const
{
    const auto stream = owned (new MemoryStream());

    if (component->getState (stream) != kResultOk)
        throw HostError ("getState failed");

    return stream->getData();
}

tresult PluginInstance::setState (const std::vector<std::uint8_t>& state)
{
    return component->setState (owned (new MemoryStream (state)));
}

tresult PluginInstance::setControllerComponentState (const std::vector<std::uint8_t>& state)
{
    return controller->setComponentState (owned (new MemoryStream (state)));
}

//==============================================================================
tresult PluginInstance::setupProcessing (double sampleRate, int32 maxSamplesPerBlock)
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxSamplesPerBlock, sampleRate };
    const auto result = processor->setupProcessing (setup);

    if (result == kResultOk)
    {
        maxBlockSize = maxSamplesPerBlock;
        processContext.sampleRate = sampleRate;
    }

    return result;
}

tresult PluginInstance::setActive (bool shouldBeActive)
{
    const auto result = component->setActive (shouldBeActive);

    if (result == kResultOk)
        active = shouldBeActive;

    return result;
}

tresult PluginInstance::setProcessing (bool shouldBeProcessing)
{
    const auto result = processor->setProcessing (shouldBeProcessing);

    if (result == kResultOk)
        processing = shouldBeProcessing;

    return result;
}

tresult PluginInstance::process (int32 numSamples,
                                 const std::vector<NoteEvent>& notes,
                                 const std::vector<ParameterChange>& changes,
                                 float* left,
                                 float* right)
{
    if (numSamples < 0 || numSamples > maxBlockSize || left == nullptr || right == nullptr)
        return kInvalidArgument;

    inputEvents->clear();

    for (const auto& note : notes)
    {
        auto event = toEvent (note);
        inputEvents->addEvent (event);
    }

    inputChanges->clear();

    for (const auto& change : changes)
    {
        int32 index = 0;
        inputChanges->addParameterData (change.id, index)->addPoint (change.sampleOffset, change.value, index);
    }

    outputChanges->clear();

    float* channels[] { left, right };
    Vst::AudioBusBuffers output;
    output.numChannels = 2;
    output.channelBuffers32 = channels;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputParameterChanges = inputChanges;
    data.outputParameterChanges = outputChanges;
    data.inputEvents = inputEvents;
    data.processContext = &processContext;

    const auto result = processor->process (data);

    processContext.projectTimeSamples += numSamples;
    processContext.continousTimeSamples += numSamples;
    return result;
}

} // namespace quarn::vst3host
