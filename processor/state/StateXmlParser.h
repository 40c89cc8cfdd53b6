// Parses untrusted XML (saved states, preset files), refusing whatever the framework's parser could mishandle.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

/** Elements nested deeper than this are refused. The plug-in's own state nests three deep; the
    framework's parser, the tree built from its result and that tree's destructor all recurse once
    per level, so a hostile text nested some ten thousand deep would overflow a host thread's stack. */
constexpr int maxStateXmlDepth = 64;

/** The attribute names a reader uses. Every other attribute is left out before the framework's
    parser sees the text: it keeps each attribute name it meets in a process-wide sorted pool, so
    tens of thousands of distinct names would make a read take seconds and stay in memory. */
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

/** The element markup of a UTF-8 text in the form handed to the framework's parser, or nothing
    when the text is refused.

    Accepted: an optional XML declaration, then tags with ASCII names and distinct, quoted
    attributes, text, character references, comments and processing instructions, with every
    element closed again and nested at most maxDepth deep.
    The result leaves out the declaration, comments, processing instructions (which send the
    framework's parser into an endless loop when text follows them) and, when keptAttributes is
    given, every attribute not named in it. A numeric reference to something that is not a
    Unicode scalar value (a surrogate, zero, beyond U+10FFFF) becomes one to U+FFFD.
    Refused: a document type declaration, a CDATA section, a malformed tag, instruction or
    reference, a name with a non-ASCII character: each of them could make the framework's parser
    see a nesting that this scan does not, loop for ever, or load a value other than the one it
    saves. */
std::optional<std::string> toPlainXml (std::string_view utf8Text, int maxDepth,
                                       const XmlAttributeNames* keptAttributes = nullptr);

/** True when toPlainXml accepts the text. */
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);

/** Parses untrusted bytes: the text up to the first zero byte, cleaned with withScalarValuesOnly,
    through toPlainXml with maxStateXmlDepth and then the framework's parser. Null when refused. */
std::unique_ptr<juce::XmlElement> parseStateXml (const char* bytes, size_t numBytes, const XmlAttributeNames& keptAttributes);

/** The same for a text already in memory. */
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text, const XmlAttributeNames& keptAttributes);
