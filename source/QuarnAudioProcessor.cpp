#include "QuarnAudioProcessor.h"

#include "QuarnEditor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace
{
    // The longest block, beyond the announced maximum, that the processor can render safely.
    constexpr int oversizeReserveSamples = 32768;

    struct ParameterSpec
    {
        const char* id;
        const char* name;
        float start, end, step, skew, defaultValue;
    };

    // The parameter set, in the order the host lists it.
    constexpr ParameterSpec parameterSpecs[] =
    {
        { "spread",  "Spread",  0.0f,   0.1f, 0.001f, 1.0f, 0.1f },
        { "shape",   "Shape",   0.0f,   1.0f, 0.01f,  1.0f, 0.0f },
        { "space",   "Space",   0.0f,   1.0f, 0.01f,  1.0f, 0.4f },
        { "dirt",    "Dirt",    0.0f,   1.0f, 0.01f,  1.0f, 0.0f },
        { "attack",  "Attack",  0.0f,   8.0f, 0.001f, 0.3f, 0.2f },
        { "release", "Release", 0.0f,   8.0f, 0.001f, 0.3f, 0.6f },
        { "tone",    "Tone",    0.0f, 100.0f, 1.0f,   1.0f, 100.0f },
        { "unison",  "Unison",  4.0f,  64.0f, 1.0f,   0.5f, 32.0f },
        { "master",  "master", -12.0f,  3.0f, 0.01f,  1.0f, 0.0f },
    };

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto& p : parameterSpecs)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p.id },
                                                                     p.name,
                                                                     juce::NormalisableRange<float> (p.start, p.end, p.step, p.skew),
                                                                     p.defaultValue));
        return layout;
    }

    //==============================================================================
    /*  The framework's XML parser has faults that a small crafted block can reach: it recurses
        once per nested element and once per entity that a document type declaration defines,
        without limit (exhausting the loading thread's stack); it loops for ever on a processing
        instruction followed by text inside an element; it parses the name of an unknown entity
        as markup when it starts with '<'; and it steps over the terminating zero of the text it
        reads, reading on past the end, when a character reference "&#x" runs into that end.
        The value tree then decodes an attribute named "base64:..." as binary data, allocating
        whatever size its value claims. A document is parsed only when it is valid UTF-8 (so
        every character that the parser reads as markup is that very byte), declares no document
        type (so it defines no entities), refers to no entity but XML's five and characters, has
        no processing instruction after the XML declaration, does not end inside "&#x", holds no
        "base64:" (the processor's tree has no binary data), and holds few enough '<' to bound
        its nesting.

        A loaded tree is taken only when its document, as the next save writes it (the XML
        declaration, then at most two tags per node), passes the same bound, so that every state
        the processor saves loads again. The processor's own tree has 10 nodes.
    */
    constexpr int maxNodesInTree = 256;
    constexpr std::ptrdiff_t maxMarkupInDocument = 1 + 2 * maxNodesInTree;

    /** The bytes of a state block that AudioProcessor::getXmlFromBinary decodes as its document:
        those behind the 8-byte header, cut to the length field and to the block, up to the first
        zero, where the parser stops reading.
    */
    std::string_view getDocumentBytes (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        const std::string_view bytes (static_cast<const char*> (data) + 8, (size_t) juce::jmin (length, sizeInBytes - 8));
        return bytes.substr (0, bytes.find ('\0'));
    }

    /** True for UTF-8 in its strict form: shortest encodings only, no surrogates, nothing above U+10FFFF. */
    bool isValidUtf8 (std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size();)
        {
            const auto lead = (unsigned char) bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // The legal range of the byte after the lead; any further ones are plain continuation bytes.
            size_t numTrailing = 0;
            unsigned char lowest = 0x80, highest = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)
            {
                numTrailing = 1;
            }
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                numTrailing = 2;
                lowest  = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
                highest = lead == 0xed ? 0x9f : 0xbf;   // no surrogates
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                numTrailing = 3;
                lowest  = lead == 0xf0 ? 0x90 : 0x80;   // no overlong forms
                highest = lead == 0xf4 ? 0x8f : 0xbf;   // nothing above U+10FFFF
            }
            else
            {
                return false;
            }

            if (bytes.size() - i <= numTrailing)
                return false;

            const auto second = (unsigned char) bytes[i + 1];

            if (second < lowest || second > highest)
                return false;

            for (size_t k = 2; k <= numTrailing; ++k)
                if (((unsigned char) bytes[i + k] & 0xc0) != 0x80)
                    return false;

            i += numTrailing + 1;
        }

        return true;
    }

    /** The document behind its XML declaration, where the parser expects one. */
    std::string_view skipDeclaration (std::string_view document)
    {
        const auto start = std::min (document.find_first_not_of (" \t\n\v\f\r"), document.size());

        if (document.compare (start, 5, "<?xml") != 0)
            return document;

        const auto end = document.find ("?>", start);
        return end == std::string_view::npos ? std::string_view() : document.substr (end + 2);
    }

    /** True when the text ends in "&#x" followed by no more hex digits than the parser reads. */
    bool endsInsideHexReference (std::string_view document)
    {
        const auto start = document.rfind ("&#");

        if (start == std::string_view::npos || document.substr (start + 2, 1).find_first_of ("xX") != 0)
            return false;

        const auto digits = document.substr (start + 3);
        return digits.size() <= 8 && digits.find_first_not_of ("0123456789abcdefABCDEF") == std::string_view::npos;
    }

    /** True when an '&' starts anything but a character reference or one of XML's five entities. */
    bool refersToUnknownEntity (std::string_view document)
    {
        for (auto start = document.find ('&'); start != std::string_view::npos; start = document.find ('&', start + 1))
        {
            const auto reference = document.substr (start + 1);
            const auto startsWith = [reference] (std::string_view prefix) { return reference.substr (0, prefix.size()) == prefix; };

            if (! (startsWith ("#") || startsWith ("amp;") || startsWith ("lt;") || startsWith ("gt;")
                    || startsWith ("quot;") || startsWith ("apos;")))
                return true;
        }

        return false;
    }

    bool isSafeToParse (std::string_view document)
    {
        return isValidUtf8 (document)
            && document.find ("<!DOCTYPE") == std::string_view::npos
            && ! refersToUnknownEntity (document)
            && skipDeclaration (document).find ("<?") == std::string_view::npos
            && ! endsInsideHexReference (document)
            && document.find ("base64:") == std::string_view::npos
            && std::count (document.begin(), document.end(), '<') <= maxMarkupInDocument;
    }

    int countNodes (const juce::ValueTree& tree)
    {
        int count = 1;

        for (const auto& child : tree)
            count += countNodes (child);

        return count;
    }

    /** True when a node of the tree holds a property name twice. Well-formed XML names each
        attribute of an element once; the framework's parser lets repeats through, and then
        loading reads the first of them while saving writes the last.
    */
    bool repeatsAPropertyName (const juce::ValueTree& tree)
    {
        std::set<juce::Identifier> names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! names.insert (tree.getPropertyName (i)).second)
                return true;

        for (const auto& child : tree)
            if (repeatsAPropertyName (child))
                return true;

        return false;
    }

    /*  Mends two faults of the framework's loading before the tree state takes a loaded tree.
        A parameter that the tree leaves out keeps its value, but the child that the framework
        adds for it carries no value, so the next save would lose that value: such children are
        added here, at the end in the order of the IDs as the framework would, with the current
        value. And a value that reads as NaN would pass the range's clamp and make the parameter
        NaN: like any other text that is not a number, it reads as 0.
    */
    void mendLoadedTree (juce::ValueTree& loaded, const juce::AudioProcessorValueTreeState& treeState)
    {
        static const juce::Identifier idProperty ("id"), valueProperty ("value");

        for (auto child : loaded)
            if (treeState.getParameter (child[idProperty].toString()) != nullptr
                 && child.hasProperty (valueProperty)
                 && std::isnan ((float) child[valueProperty]))
                child.setProperty (valueProperty, 0.0, nullptr);

        juce::StringArray ids;

        for (const auto& p : parameterSpecs)
            ids.add (p.id);

        ids.sort (false);

        for (const auto& id : ids)
            if (! loaded.getChildWithProperty (idProperty, id).isValid())
                loaded.appendChild (juce::ValueTree ("PARAM", { { idProperty, id },
                                                                { valueProperty, (double) getCurrentValue (treeState, id) } }),
                                    nullptr);
    }
}

float getCurrentValue (const juce::AudioProcessorValueTreeState& treeState, juce::StringRef parameterID)
{
    const auto* parameter = treeState.getParameter (parameterID);
    return parameter->convertFrom0to1 (parameter->getValue());
}

//==============================================================================
QuarnAudioProcessor::QuarnAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      treeState (*this, nullptr, "state", createParameterLayout())
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SuperSawVoice (treeState));

    synth.addSound (new SuperSawSound());

    treeState.addParameterListener ("space", this);

    // Hosts may process before they activate the plug-in, and so before prepareToPlay.
    oversizeReserve.setSize (2, oversizeReserveSamples);
}

QuarnAudioProcessor::~QuarnAudioProcessor() = default;

const juce::String QuarnAudioProcessor::getName() const
{
    return "Quarn";
}

void QuarnAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    oversizeReserve.setSize (2, juce::jmax (oversizeReserveSamples, 2 * maximumExpectedSamplesPerBlock));

    synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
    pendingSpace.store (std::numeric_limits<float>::quiet_NaN());
    updateReverb (getCurrentValue (treeState, "space"));
    silentSamples = 0;
    reverbCleared = false;
}

void QuarnAudioProcessor::releaseResources()
{
}

// Some hosts pass blocks longer than the maximum they announced. The framework's VST3 client
// hands every block over in a buffer of its own, sized to the announced maximum, and copies the
// output to the host from that same buffer object afterwards; rendering a longer block into it
// would write past its end. Such a block is pointed at the reserve instead, which holds at least
// oversizeReserveSamples or twice the announced maximum.
void QuarnAudioProcessor::useReserveIfOversize (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (getBlockSize() > 0 && numSamples > getBlockSize() && numSamples <= oversizeReserve.getNumSamples()
        && buffer.getNumChannels() <= oversizeReserve.getNumChannels())
    {
        buffer.setDataToReferTo (oversizeReserve.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    }
}

void QuarnAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    useReserveIfOversize (buffer);
    AudioProcessor::processBlockBypassed (buffer, midiMessages);
}

void QuarnAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    useReserveIfOversize (buffer);
    const auto numSamples = buffer.getNumSamples();

    // Without a sample rate from prepareToPlay the voices cannot play: a host that processes
    // before activating the plug-in gets silence.
    if (synth.getSampleRate() <= 0.0)
    {
        buffer.clear();
        return;
    }

    const auto space = pendingSpace.exchange (std::numeric_limits<float>::quiet_NaN());

    if (! std::isnan (space))
        updateReverb (space);

    buffer.clear();
    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);

    if (buffer.getNumChannels() >= 2)
    {
        // Where the voices' last sound in this block ends; the rest of the block is the reverb's alone.
        auto silentFrom = numSamples;

        while (silentFrom > 0 && buffer.getSample (0, silentFrom - 1) == 0.0f && buffer.getSample (1, silentFrom - 1) == 0.0f)
            --silentFrom;

        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        endReverbTail (buffer, silentFrom);
    }

    // Each unit of master is a tenth of a decade in amplitude: 10^(m / 10), not 10^(m / 20).
    const auto master = getCurrentValue (treeState, "master");
    buffer.applyGain ((float) std::pow (10.0, (double) (master / 10.0f)));
}

// The reverb's filters round their small values to a fixed grid (the framework's guard against
// denormals), so a tail settles into a tiny cycle just above zero instead of dying away. The host
// is told a tail of release + 5 x space seconds: so 5 x space seconds after the voices fall
// silent, what is left of the tail fades out over 10 ms and the reverb is cleared, and the output
// is exact silence from then on.
void QuarnAudioProcessor::endReverbTail (juce::AudioBuffer<float>& buffer, int silentFrom) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (silentFrom > 0)
    {
        silentSamples = 0;
        reverbCleared = false;
    }

    if (reverbCleared)
        return;

    const auto sampleRate = synth.getSampleRate();
    const auto tailEnd = (juce::int64) (5.0 * (double) getCurrentValue (treeState, "space") * sampleRate);
    const auto fadeStart = juce::jmax ((juce::int64) 0, tailEnd - (juce::int64) (0.01 * sampleRate));

    // Sample i of this block lies blockStart + i samples after the voices fell silent.
    const auto blockStart = silentSamples - silentFrom;
    silentSamples += numSamples - silentFrom;

    if (silentSamples <= fadeStart)
        return;

    const auto fadeLength = (float) juce::jmax ((juce::int64) 1, tailEnd - fadeStart);

    for (auto i = (int) juce::jmax ((juce::int64) silentFrom, fadeStart - blockStart); i < numSamples; ++i)
    {
        const auto gain = juce::jlimit (0.0f, 1.0f, (float) (tailEnd - (blockStart + i)) / fadeLength);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, buffer.getSample (channel, i) * gain);
    }

    if (silentSamples >= tailEnd)
    {
        reverb.reset();
        reverbCleared = true;
    }
}

double QuarnAudioProcessor::getTailLengthSeconds() const
{
    return (double) getCurrentValue (treeState, "release") + 5.0 * (double) getCurrentValue (treeState, "space");
}

bool QuarnAudioProcessor::acceptsMidi() const   { return true; }
bool QuarnAudioProcessor::producesMidi() const  { return false; }
bool QuarnAudioProcessor::isMidiEffect() const  { return false; }

juce::AudioProcessorEditor* QuarnAudioProcessor::createEditor()
{
    return new QuarnEditor (*this);
}

bool QuarnAudioProcessor::hasEditor() const
{
    return true;
}

int QuarnAudioProcessor::getNumPrograms()                                 { return 1; }
int QuarnAudioProcessor::getCurrentProgram()                              { return 0; }
void QuarnAudioProcessor::setCurrentProgram (int)                         {}
const juce::String QuarnAudioProcessor::getProgramName (int)              { return "Default Program"; }
void QuarnAudioProcessor::changeProgramName (int, const juce::String&)    {}

void QuarnAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = treeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void QuarnAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeToParse (getDocumentBytes (data, sizeInBytes)))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (treeState.state.getType()))
        return;

    auto loaded = juce::ValueTree::fromXml (*xml);

    if (repeatsAPropertyName (loaded))
        return;

    mendLoadedTree (loaded, treeState);

    if (countNodes (loaded) <= maxNodesInTree)
        treeState.replaceState (loaded);
}

bool QuarnAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.outputBuses.isEmpty() && layouts.getMainOutputChannels() == 2;
}

void QuarnAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "space")
        pendingSpace.store (newValue);
}

void QuarnAudioProcessor::updateReverb (float space)
{
    const auto amount = space * 0.8f;

    juce::Reverb::Parameters parameters;
    parameters.roomSize   = amount + 0.2f;
    parameters.damping    = 0.8f - space * 0.7f;
    parameters.wetLevel   = amount;
    parameters.dryLevel   = 1.0f - amount;
    parameters.width      = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuarnAudioProcessor();
}
