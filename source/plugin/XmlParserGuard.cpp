#include "XmlParserGuard.h"

#include <algorithm>
#include <set>

namespace
{
    // The most nodes a tree may have, and so the most '<' its document may hold: the XML
    // declaration and two tags per node.
    constexpr int maxNodesInTree = 256;
    constexpr std::ptrdiff_t maxMarkupInDocument = 1 + 2 * maxNodesInTree;

    // The most '=' a document may hold, and so the most attributes in all and in any one element:
    // the XML declaration's two and four per node, twice what the most nodes of the processor's
    // kind (an id and a value each) need. Both loading and saving cost up to the square of an
    // element's attributes (each set scans the names before it), so they must stay few: with a
    // hundred thousand, one save took half a minute.
    constexpr std::ptrdiff_t maxAttributesInDocument = 2 + 4 * maxNodesInTree;

    // The most entity and character references ('&') a document may hold. The parser appends
    // each to the attribute value read so far, in a string that grows by exactly what is
    // appended, so that every reference copies the whole value: the cost grows with the square
    // of their number (100,000 take 60 ms to parse, a million some 6 s), and 16 after 4 MB of
    // value copy 130 MB. The processor's values are numbers and
    // its IDs plain words, which need none.
    constexpr std::ptrdiff_t maxReferencesInDocument = 16;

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

    /** True when a close tag has no '>' after it: the parser searches the rest of the text for
        one, and then again for every element the tag lies in, since the search does not move on.
    */
    bool endsInsideCloseTag (std::string_view document)
    {
        const auto start = document.rfind ("</");
        return start != std::string_view::npos && document.find ('>', start) == std::string_view::npos;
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

    int countNodes (const juce::ValueTree& tree)
    {
        int count = 1;

        for (const auto& child : tree)
            count += countNodes (child);

        return count;
    }
}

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

bool isSafeToParse (std::string_view document)
{
    return isValidUtf8 (document)
        && document.find ("<!DOCTYPE") == std::string_view::npos
        && ! refersToUnknownEntity (document)
        && skipDeclaration (document).find ("<?") == std::string_view::npos
        && ! endsInsideHexReference (document)
        && ! endsInsideCloseTag (document)
        && document.find ("base64:") == std::string_view::npos
        && std::count (document.begin(), document.end(), '<') <= maxMarkupInDocument
        && std::count (document.begin(), document.end(), '=') <= maxAttributesInDocument
        && std::count (document.begin(), document.end(), '&') <= maxReferencesInDocument;
}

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

bool savesWithinTheBounds (const juce::ValueTree& tree)
{
    if (countNodes (tree) > maxNodesInTree)
        return false;

    // The document as AudioProcessor::copyXmlToBinary writes it, escapes and all.
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    const auto document = xml->toString (juce::XmlElement::TextFormat().singleLine());
    return isSafeToParse ({ document.toRawUTF8(), document.getNumBytesAsUTF8() });
}
