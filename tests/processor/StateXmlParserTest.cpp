// Tests of the nesting check in front of the framework's XML parser.
#include <gtest/gtest.h>

#include <string>

#include "PLKorvaneAudioProcessor.h"
#include "StateXmlParser.h"

namespace
{
juce::String nested (int depth, const std::string& openTag = "<a>", const std::string& closeTag = "</a>")
{
    // Built as a std::string: juce::String grows by what each append needs, which makes a
    // deep text quadratic to build.
    std::string s;
    s.reserve ((openTag.size() + closeTag.size()) * (size_t) depth);
    for (int i = 0; i < depth; ++i)
        s += openTag;
    for (int i = 0; i < depth; ++i)
        s += closeTag;
    return juce::String (s);
}
} // namespace

TEST (StateXmlParser, CountsNestingAsTheParserSeesIt)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int maxDepth;
        bool accepted;
    };

    const Case cases[] = {
        { "flat siblings", "<r><p id=\"a\" value=\"1\"/><p id=\"b\" value=\"2\"/><m/></r>", 1, true },
        { "two levels at a limit of one", "<r><m></m></r>", 1, false },
        { "two levels at a limit of two", "<r><m><x/></m></r>", 2, true },
        { "declaration, comment and instruction", "<?xml version=\"1.0\"?> <!-- <a><a> --><r><?pi <a>?></r>", 1, true },
        { "markup inside a value is text", "<r v=\"<a><a><a>\"/>", 1, true },
        { "a closing tag inside a value does not close", "<r v=\"</r>\"><a></a></r>", 1, false },
        { "'/>' inside a value does not end the tag", "<r v=\"/>\"><a/></r>", 1, true },
        { "'/>' inside a value still opens a level", "<r><a v=\"/>\"><b></b></a></r>", 2, false },
        { "single quotes", "<r v='\"'><a/></r>", 1, true },
        { "character references", "<r v=\"&amp;&#60;&#x3C;&AMP;&foo;\">&lt;&#12;</r>", 1, true },
        { "document type declaration", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", 8, false },
        { "CDATA section", "<r><![CDATA[</r><a>]]></r>", 8, false },
        { "reference running into a quote", "<r v=\"&#1\"/>", 8, false },
        { "hex reference with a bad digit", "<r v=\"&#xZ;\"/>", 8, false },
        { "reference without a semicolon", "<r>&amp</r>", 8, false },
        { "unquoted attribute", "<r v=1/>", 8, false },
        { "space before a tag name", "< r/>", 8, false },
        { "unterminated comment", "<r><!-- </r>", 8, false },
        { "unterminated value", "<r v=\"1/>", 8, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (isPlainXmlWithinDepth (c.text, c.maxDepth), c.accepted);
    }
}

TEST (StateXmlParser, RefusesNestingBeyondTheLimitAndParsesUpToIt)
{
    EXPECT_NE (parseStateXml (nested (maxStateXmlDepth)), nullptr);
    EXPECT_EQ (parseStateXml (nested (maxStateXmlDepth + 1)), nullptr);
    // Deep enough to overflow the stack of the framework's recursive parser.
    EXPECT_EQ (parseStateXml (nested (200000)), nullptr);
}

TEST (StateXmlParser, AcceptsThePluginsOwnState)
{
    PLKorvaneAudioProcessor processor;
    processor.apvts.state.setProperty ("presetName", "Quote \" < & > '", nullptr);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 9u);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (isPlainXmlWithinDepth (text, 3));
    EXPECT_NE (parseStateXml (text), nullptr);
}
