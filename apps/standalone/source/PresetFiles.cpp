#include "PresetFiles.h"

#include <cstring>
#include <limits>

namespace quarn::standalone
{

namespace
{
    constexpr const char* privateDataIdentifier = "JUCEPrivateData";
}

vstpreset::Bytes getComponentState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);

    juce::ValueTree privateData (privateDataIdentifier);
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (trailer);

    trailer.writeInt64 ((juce::int64) (trailer.getDataSize() - sizeof (juce::int64)));
    trailer << privateDataIdentifier;

    state.append (trailer.getData(), trailer.getDataSize());

    const auto* bytes = static_cast<const std::uint8_t*> (state.getData());
    return vstpreset::Bytes (bytes, bytes + state.getSize());
}

vstpreset::Bytes getProcessorState (const vstpreset::Bytes& componentState)
{
    const auto identifierSize = std::strlen (privateDataIdentifier);
    const auto size = componentState.size();

    if (size < identifierSize + 2 * sizeof (juce::uint64)
        || std::memcmp (componentState.data() + size - identifierSize, privateDataIdentifier, identifierSize) != 0)
        return componentState;

    juce::uint64 privateDataSize = 0;

    for (size_t i = 0; i < sizeof (privateDataSize); ++i)
        privateDataSize |= (juce::uint64) componentState[size - identifierSize - sizeof (privateDataSize) + i] << (8 * i);

    const auto trailerSize = identifierSize + 2 * sizeof (juce::uint64);

    if (privateDataSize > size - trailerSize)
        return {};

    return vstpreset::Bytes (componentState.begin(),
                             componentState.begin() + (std::ptrdiff_t) (size - trailerSize - privateDataSize));
}

juce::String loadPreset (QuarnAudioProcessor& processor, const vstpreset::Bytes& file, const std::string& classId)
{
    const auto reading = vstpreset::readPreset (file);

    if (! reading.preset)
        return "it is not a VST3 preset (" + juce::String (reading.problem) + ")";

    if (! juce::String (reading.preset->classId).equalsIgnoreCase (juce::String (classId)))
        return "it is another plug-in's preset";

    const auto state = getProcessorState (reading.preset->componentState);

    if (state.empty() || state.size() > (size_t) std::numeric_limits<int>::max()
        || ! processor.takesState (state.data(), (int) state.size()))
        return "Quarn does not take the state it holds";

    processor.setStateInformation (state.data(), (int) state.size());
    return {};
}

vstpreset::Bytes savePreset (QuarnAudioProcessor& processor, const std::string& classId, const std::string& name)
{
    vstpreset::Preset preset;
    preset.classId = classId;
    preset.componentState = getComponentState (processor);
    preset.controllerState = vstpreset::Bytes();
    preset.info.name = name;
    return vstpreset::writePreset (preset, false);
}

} // namespace quarn::standalone
