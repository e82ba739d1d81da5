#include "vstpreset/PresetFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quarn::vstpreset
{

namespace
{
    // The layout of Steinberg's preset files: a header of "VST3", the format version, the class ID
    // and the chunk list's offset; the chunks; then the list: "List", the number of entries and per
    // entry the chunk's ID, offset and size. All numbers are little-endian.
    constexpr char magic[4] = { 'V', 'S', 'T', '3' };
    constexpr char listId[4] = { 'L', 'i', 's', 't' };
    constexpr char componentId[4] = { 'C', 'o', 'm', 'p' };
    constexpr char controllerId[4] = { 'C', 'o', 'n', 't' };
    constexpr char infoId[4] = { 'I', 'n', 'f', 'o' };

    constexpr std::int32_t formatVersion = 1;
    constexpr size_t classIdSize = 32;
    constexpr size_t headerSize = sizeof (magic) + 4 + classIdSize + 8;
    constexpr size_t listHeaderSize = sizeof (listId) + 4;
    constexpr size_t entrySize = 4 + 8 + 8;

    constexpr const char* plugInName = "Quarn";
    constexpr const char* plugInCategory = "Instrument|Synth";

    std::uint64_t readLittleEndian (const Bytes& bytes, size_t offset, size_t size)
    {
        std::uint64_t value = 0;

        for (size_t i = 0; i < size; ++i)
            value |= (std::uint64_t) bytes[offset + i] << (8 * i);

        return value;
    }

    void appendLittleEndian (Bytes& bytes, std::uint64_t value, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    bool hasId (const Bytes& bytes, size_t offset, const char (&id)[4])
    {
        return std::memcmp (bytes.data() + offset, id, sizeof (id)) == 0;
    }

    bool isClassId (const std::string& text)
    {
        return text.size() == classIdSize
            && std::all_of (text.begin(), text.end(), [] (char c) { return std::isxdigit ((unsigned char) c) != 0; });
    }

    PresetReading fail (PresetFault fault, std::string problem)
    {
        return { {}, fault, std::move (problem) };
    }

    //==============================================================================
    std::string escapeXml (const std::string& text)
    {
        std::string escaped;

        for (const auto c : text)
        {
            switch (c)
            {
                case '&':  escaped += "&amp;"; break;
                case '<':  escaped += "&lt;"; break;
                case '>':  escaped += "&gt;"; break;
                case '"':  escaped += "&quot;"; break;
                case '\'': escaped += "&apos;"; break;
                default:   escaped += c; break;
            }
        }

        return escaped;
    }

    std::string unescapeXml (const std::string& text)
    {
        static constexpr std::pair<const char*, char> entities[] =
            { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };

        std::string plain;

        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto entity = std::find_if (std::begin (entities), std::end (entities), [&] (const auto& e)
            {
                return text.compare (i, std::strlen (e.first), e.first) == 0;
            });

            if (entity == std::end (entities))
            {
                plain += text[i];
            }
            else
            {
                plain += entity->second;
                i += std::strlen (entity->first) - 1;
            }
        }

        return plain;
    }

    /** The value of the meta-info attribute with the given ID: the text between the quotes after
        `value=` in the first `<Attr id="ID" ...>` element; empty if there is none.
    */
    std::string findAttribute (const std::string& xml, const std::string& id)
    {
        const auto element = xml.find ("<Attr id=\"" + id + "\"");

        if (element == std::string::npos)
            return {};

        const auto elementEnd = xml.find ('>', element);
        const auto valueKey = xml.find (" value=\"", element);

        if (valueKey == std::string::npos || valueKey > elementEnd)
            return {};

        const auto valueStart = valueKey + std::strlen (" value=\"");
        const auto valueEnd = xml.find ('"', valueStart);

        if (valueEnd == std::string::npos || valueEnd > elementEnd)
            return {};

        return unescapeXml (xml.substr (valueStart, valueEnd - valueStart));
    }

    std::string createMetaInfo (const PresetInfo& info, bool isFactoryPreset)
    {
        const std::string flags = isFactoryPreset ? " flags=\"writeProtected\"" : "";
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";

        const auto addAttribute = [&] (const char* id, const std::string& value)
        {
            if (! value.empty())
                xml += std::string ("\t<Attr id=\"") + id + "\" value=\"" + escapeXml (value) + "\" type=\"string\"" + flags + "/>\n";
        };

        addAttribute ("MediaType", "VstPreset");
        addAttribute ("PlugInName", plugInName);
        addAttribute ("PlugInCategory", plugInCategory);
        addAttribute ("Name", info.name);
        addAttribute ("MusicalInstrument", info.instrument);
        addAttribute ("MusicalCharacter", info.character);

        return xml + "</MetaInfo>\n";
    }
}

//==============================================================================
PresetReading readPreset (const Bytes& file)
{
    if (file.empty())
        return fail (PresetFault::empty, "the file is empty");

    if (file.size() < sizeof (magic) || ! hasId (file, 0, magic))
        return fail (PresetFault::wrongMagic, "it does not begin with \"VST3\", so it is not a VST3 preset");

    if (file.size() < headerSize)
        return fail (PresetFault::truncated, "it ends inside its header (" + std::to_string (file.size()) + " of "
                                             + std::to_string (headerSize) + " bytes)");

    const auto version = (std::int32_t) readLittleEndian (file, 4, 4);

    if (version < formatVersion)
        return fail (PresetFault::unknownVersion, "its format version " + std::to_string (version) + " is unknown");

    Preset preset;
    preset.classId.assign (file.begin() + 8, file.begin() + 8 + (std::ptrdiff_t) classIdSize);

    if (! isClassId (preset.classId))
        return fail (PresetFault::badClassId, "its class ID is not 32 hexadecimal digits");

    // Offsets and sizes are signed 64-bit numbers, the count a signed 32-bit one: a negative one
    // is named as such. Every offset and size is compared with what is left of the file, so that
    // no sum can overflow.
    const auto listOffset = (std::int64_t) readLittleEndian (file, 8 + classIdSize, 8);
    const auto fileSize = (std::int64_t) file.size();

    if (listOffset < (std::int64_t) headerSize || listOffset > fileSize || fileSize - listOffset < (std::int64_t) listHeaderSize)
        return fail (PresetFault::chunkListOutsideFile, "its chunk list at offset " + std::to_string (listOffset)
                                                        + " lies outside the file of " + std::to_string (file.size()) + " bytes");

    if (! hasId (file, (size_t) listOffset, listId))
        return fail (PresetFault::chunkListOutsideFile, "there is no chunk list at offset " + std::to_string (listOffset));

    const auto entryCount = (std::int32_t) readLittleEndian (file, (size_t) listOffset + 4, 4);
    const auto entriesStart = (size_t) listOffset + listHeaderSize;

    if (entryCount < 0)
        return fail (PresetFault::truncated, "its chunk list claims " + std::to_string (entryCount) + " chunks");

    if ((size_t) entryCount > (file.size() - entriesStart) / entrySize)
        return fail (PresetFault::truncated, "its chunk list claims " + std::to_string (entryCount)
                                             + " chunks, more than the file holds");

    bool hasComponentState = false, hasInfo = false;

    for (size_t i = 0; i < (size_t) entryCount; ++i)
    {
        const auto entry = entriesStart + i * entrySize;
        const auto offset = (std::int64_t) readLittleEndian (file, entry + 4, 8);
        const auto size = (std::int64_t) readLittleEndian (file, entry + 12, 8);
        const std::string id (file.begin() + (std::ptrdiff_t) entry, file.begin() + (std::ptrdiff_t) entry + 4);

        if (offset < 0 || size < 0 || offset > fileSize || size > fileSize - offset)
            return fail (PresetFault::chunkOutsideFile, "its chunk \"" + id + "\" (offset " + std::to_string (offset) + ", size "
                                                        + std::to_string (size) + ") lies outside the file of "
                                                        + std::to_string (file.size()) + " bytes");

        // Only the chunks that count are copied: a list may name the whole file many times over.
        const auto begin = file.begin() + (std::ptrdiff_t) offset, end = begin + (std::ptrdiff_t) size;

        if (hasId (file, entry, componentId) && ! hasComponentState)
        {
            preset.componentState.assign (begin, end);
            hasComponentState = true;
        }
        else if (hasId (file, entry, controllerId) && ! preset.controllerState)
        {
            preset.controllerState.emplace (begin, end);
        }
        else if (hasId (file, entry, infoId) && ! hasInfo)
        {
            const std::string xml (begin, end);
            preset.info = { findAttribute (xml, "Name"), findAttribute (xml, "MusicalInstrument"), findAttribute (xml, "MusicalCharacter") };
            hasInfo = true;
        }
    }

    if (! hasComponentState)
        return fail (PresetFault::noComponentState, "it holds no component state (no \"Comp\" chunk)");

    return { std::move (preset), {}, {} };
}

Bytes writePreset (const Preset& preset, bool isFactoryPreset)
{
    const auto metaInfo = createMetaInfo (preset.info, isFactoryPreset);

    struct Chunk
    {
        const char* id;
        Bytes data;
    };

    std::vector<Chunk> chunks;
    chunks.push_back ({ componentId, preset.componentState });

    if (preset.controllerState)
        chunks.push_back ({ controllerId, *preset.controllerState });

    chunks.push_back ({ infoId, Bytes (metaInfo.begin(), metaInfo.end()) });

    Bytes file (std::begin (magic), std::end (magic));
    appendLittleEndian (file, (std::uint32_t) formatVersion, 4);
    file.insert (file.end(), preset.classId.begin(), preset.classId.end());
    file.resize (8 + classIdSize, (std::uint8_t) '0');

    const auto listOffsetPosition = file.size();
    appendLittleEndian (file, 0, 8);

    std::vector<std::pair<size_t, size_t>> placements;

    for (const auto& chunk : chunks)
    {
        placements.emplace_back (file.size(), chunk.data.size());
        file.insert (file.end(), chunk.data.begin(), chunk.data.end());
    }

    const auto listOffset = file.size();

    for (size_t i = 0; i < 8; ++i)
        file[listOffsetPosition + i] = (std::uint8_t) (listOffset >> (8 * i));

    file.insert (file.end(), std::begin (listId), std::end (listId));
    appendLittleEndian (file, chunks.size(), 4);

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        file.insert (file.end(), chunks[i].id, chunks[i].id + 4);
        appendLittleEndian (file, placements[i].first, 8);
        appendLittleEndian (file, placements[i].second, 8);
    }

    return file;
}

std::string toPresetFileName (const std::string& presetName)
{
    auto name = presetName;
    std::replace_if (name.begin(), name.end(), [] (char c) { return std::strchr ("\\*?/:<>|", c) != nullptr && c != 0; }, '_');
    return name + ".vstpreset";
}

} // namespace quarn::vstpreset
