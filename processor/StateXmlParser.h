// Parses untrusted XML (saved states, preset files), refusing whatever the framework's parser could mishandle.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Elements nested deeper than this are refused. The plug-in's own state nests three deep; the
    framework's parser, the tree built from its result and that tree's destructor all recurse once
    per level, so a hostile text nested some ten thousand deep would overflow a host thread's stack. */
constexpr int maxStateXmlDepth = 64;

/** True when the text is complete, plain element markup whose elements nest at most maxDepth deep
    and are all closed again: an optional leading XML declaration, then tags with ASCII names and
    distinct, quoted attributes, text, character references and comments.
    A document type declaration, a CDATA section, any other processing instruction, a malformed
    tag, a name with a non-ASCII character or a reference that is not a simple name or a number
    naming a character makes it false: each of them could make the framework's parser see a
    nesting that this scan does not, loop for ever, or load a value other than the one it saves. */
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);

/** True when the bytes are UTF-8 in its shortest form, with no surrogate and nothing beyond U+10FFFF.
    The framework decodes without checking, and a cut or malformed sequence makes it read past the
    end of the text. */
bool isValidUtf8 (const char* bytes, size_t numBytes);

/** parseStateXml for untrusted bytes: the text up to the first zero byte, refused whole unless it
    is valid UTF-8. */
std::unique_ptr<juce::XmlElement> parseStateXml (const char* bytes, size_t numBytes);

/** juce::parseXML for a text that passes isPlainXmlWithinDepth with maxStateXmlDepth; null otherwise
    or when the text does not parse. */
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);
