// Reads untrusted XML (saved states, preset files) itself, handing a reader only the parts it reads.
#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

/** Elements nested deeper than this are refused. The plug-in's own state nests three deep; a
    host's own parser of the same text (the framework's recurses once per level) would overflow a
    host thread's stack on a text nested some ten thousand deep. */
constexpr int maxStateXmlDepth = 64;

/** The attribute names a reader uses; the parser decodes the values of these only. No name from
    a text ever reaches the framework's XML classes or its identifiers: they keep every name they
    meet in a process-wide sorted pool, so tens of thousands of distinct element or attribute
    names made a read take seconds, and longer with every such read in the same process. */
using XmlAttributeNames = std::set<std::string, std::less<>>;

/** True when the bytes are UTF-8 in its shortest form, with no surrogate and nothing beyond U+10FFFF. */
bool isValidUtf8 (const char* bytes, size_t numBytes);

/** The bytes with every sequence that is not the shortest UTF-8 form of a Unicode scalar value
    replaced by U+FFFD, one for each maximal ill-formed part, as Unicode recommends. ASCII bytes
    are never swallowed, so markup around a bad sequence stays as it was. */
std::string withScalarValuesOnly (const char* bytes, size_t numBytes);

/** The same for a text whose characters may include a lone surrogate or a value beyond U+10FFFF,
    as a file name from the system can. */
juce::String withScalarValuesOnly (const juce::String& text);

/** One attribute that a reader keeps: its name (a view into the text) and its value with every
    reference replaced by the characters it names. */
struct XmlAttribute
{
    std::string_view name;
    std::string value;
};

using XmlAttributes = std::vector<XmlAttribute>;

/** The value of the attribute of that name, or null. */
const std::string* findAttribute (const XmlAttributes& attributes, std::string_view name);

/** What takes the parts of a state or preset text that it reads from readStateXml, in document
    order, as the parser meets them. Names and texts are views into the parser's buffers, valid
    for the call only: nothing of the text is pooled, kept or copied unless a reader copies it, so
    a reader that keeps only the names it knows costs what it keeps. The parser may still refuse
    the text after some calls; a reader applies nothing before readStateXml has returned true. */
class StateXmlReader
{
public:
    virtual ~StateXmlReader() = default;

    /** The start of an element of the document element's tree (depth 0 is the document element
        itself), with only the attributes named in the kept set, in their order. */
    virtual void startElement (int depth, std::string_view name, const XmlAttributes& attributes) = 0;

    /** Text inside the element last started at the given depth, references replaced and line
        ends read as line feeds. One element's text may come in several pieces. */
    virtual void text (int depth, std::string_view characters) { juce::ignoreUnused (depth, characters); }
};

/** Reads a UTF-8 text with scalar values only, handing the reader what it reads; false when the
    text is refused (the reader may have seen some of it then).

    Accepted: an optional XML declaration, then tags with ASCII names and distinct, quoted
    attributes, text, character references, comments and processing instructions, with every
    element closed again and nested at most maxDepth deep, and nothing but white space, comments
    and instructions before the document element. Only the first element at the top is read;
    what follows it is checked but not handed over. A closing tag closes the innermost open
    element whatever its name. A numeric reference to something that is not a Unicode scalar
    value (a surrogate, zero, beyond U+10FFFF) reads as U+FFFD; a named reference other than the
    five of XML reads as its name, as the framework reads it.
    Refused: a document type declaration, a CDATA section, a malformed tag, instruction or
    reference, a name with a non-ASCII character, a kept attribute named twice in one tag. */
bool readStateXml (std::string_view utf8Text, int maxDepth, const XmlAttributeNames& keptAttributes, StateXmlReader& reader);

/** Reads untrusted bytes: the text up to the first zero byte, cleaned with withScalarValuesOnly,
    read with maxStateXmlDepth. */
bool readStateXml (const char* bytes, size_t numBytes, const XmlAttributeNames& keptAttributes, StateXmlReader& reader);

/** True when readStateXml accepts the text with every attribute kept. */
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);
