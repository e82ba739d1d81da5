#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

/*  Guards the framework's XML parser, and the value tree built from what it parses, against
    saved states crafted to harm them.

    The parser has faults that a small crafted block can reach: it recurses once per nested
    element and once per entity that a document type declaration defines, without limit
    (exhausting the loading thread's stack); it loops for ever on a processing instruction
    followed by text inside an element; it parses the name of an unknown entity as markup when
    it starts with '<'; and it steps over the terminating zero of the text it reads, reading on
    past the end, when a character reference "&#x" runs into that end. Some of its work grows
    with the square of the input: a close tag with no '>' after it is searched to the end once
    per element it lies in, each reference copies the attribute value read so far, and each
    attribute set (by the value tree, and again by every save) scans those set before it. It
    also lets an attribute named twice through. The value tree then decodes an attribute named
    "base64:..." as binary data, allocating whatever size its value claims.
*/

/** The bytes of a state block that AudioProcessor::getXmlFromBinary decodes as its document:
    those behind the 8-byte header, cut to the length field and to the block, up to the first
    zero, where the parser stops reading.
*/
std::string_view getDocumentBytes (const void* data, int sizeInBytes);

/** True when the document is valid UTF-8 (so every character that the parser reads as markup
    is that very byte), declares no document type (so it defines no entities), refers to no
    entity but XML's five and characters, has no processing instruction after the XML
    declaration, does not end inside "&#x" or inside a close tag, holds no "base64:" (the
    processor's tree has no
    binary data), and holds few enough '<' to bound its elements and their nesting, few enough
    '=' to bound the attributes in all and so in any one element, and few enough '&' to bound
    the copying of values that the parser's references cost.
*/
bool isSafeToParse (std::string_view document);

/** True when a node of the tree holds a property name twice. Well-formed XML names each
    attribute of an element once; the parser lets repeats through, and then loading reads the
    first of them while saving writes the last.
*/
bool repeatsAPropertyName (const juce::ValueTree& tree);

/** True when the tree has at most 256 nodes and its document, as the next save writes it,
    passes isSafeToParse, so that every state the processor saves loads again: saving escapes
    characters that loading took from references, or from no markup at all (a '"' in a value
    in single quotes, a character beyond ASCII), as references. The processor's own tree has 10
    nodes.
*/
bool savesWithinTheBounds (const juce::ValueTree& tree);
