// Parses the XML text of a saved state, refusing texts that could exhaust the stack of the framework's parser.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Elements nested deeper than this are refused. The plug-in's own state nests three deep; the
    framework's parser, the tree built from its result and that tree's destructor all recurse once
    per level, so a hostile text nested some ten thousand deep would overflow a host thread's stack. */
constexpr int maxStateXmlDepth = 64;

/** True when the text is complete, plain element markup whose elements nest at most maxDepth deep
    and are all closed again: tags with quoted attribute values, text, character references,
    comments and processing instructions.
    A document type declaration, a CDATA section, a malformed tag or an entity reference that is
    not a simple name or number makes it false: each of them could make the framework's parser see
    a nesting that this scan does not. */
bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth);

/** juce::parseXML for a text that passes isPlainXmlWithinDepth with maxStateXmlDepth; null otherwise
    or when the text does not parse. */
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);
