// Tests of the nesting check in front of the framework's XML parser.
#include <gtest/gtest.h>

#include <string>

#include "KnownState.h"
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
        { "declaration and comment", "  <?xml version=\"1.0\"?> <!-- <a><a> --><r></r>", 1, true },
        { "instruction inside an element", "<r><?pi <a>?></r>", 8, true },
        { "instruction followed by text", "<PARAMETERS><?a?>b</PARAMETERS>", 8, true },
        { "instruction before the root", "<?pi?><r/>", 8, true },
        { "stylesheet instruction after the declaration", "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"k.xsl\"?>\n<r/>", 8, true },
        { "declaration after the root", "<r/><?xml version=\"1.0\"?>", 8, true },
        { "unclosed instruction", "<PARAMETERS><?a b</PARAMETERS>", 8, false },
        { "instruction without a target", "<r><? x?></r>", 8, false },
        { "instruction target glued to text", "<r><?a\"?></r>", 8, false },
        { "duplicated attribute", "<r><PARAM id=\"mod19_on\" value=\"0\" value=\"1\"/></r>", 8, false },
        { "duplicated attribute far apart", "<r a=\"1\" b=\"2\" c=\"3\" a=\"4\"></r>", 8, false },
        { "one name in two elements", "<r a=\"1\"><s a=\"2\" A=\"3\"/></r>", 8, true },
        { "references to the first and last characters", "<r v=\"&#1;&#x10FFFF;\"/>", 8, true },
        // References to what is no character are cleaned, not refused (see below).
        { "reference to character zero", "<r v=\"&#0;\"/>", 8, true },
        { "reference to a surrogate", "<r v=\"&#xD800;\"/>", 8, true },
        { "reference beyond the last character", "<r>&#1114112;</r>", 8, true },
        // The framework's parser ends a name at a character it does not take for a name character,
        // gives up on the tag and reads what follows, quoted values included, as markup.
        { "accented letter in a tag name", juce::String::fromUTF8 ("<r><a\xc3\xa9 v=\"<a><a><a>\"/></r>"), 1, false },
        { "accented letter in an attribute name", juce::String::fromUTF8 ("<r a\xc3\xa9=\"1\"/>"), 8, false },
        { "accented letter in a closing tag", juce::String::fromUTF8 ("<r\xc3\xa9></r\xc3\xa9>"), 8, false },
        { "no-break space after a name", juce::String::fromUTF8 ("<r\xc2\xa0" "a=\"1\"/>"), 8, false },
        { "accented letters in text and values", juce::String::fromUTF8 ("<r v=\"\xc3\xa9\xe2\x82\xac\">\xf0\x9f\x98\x80</r>"), 1, true },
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

TEST (StateXmlParser, AcceptsOnlyShortestFormUtf8)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool valid;
    };

    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "<r/>", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true },
        { "last character", "\xf4\x8f\xbf\xbf", true },
        { "lone continuation byte", "a\x80", false },
        { "two-byte sequence cut short", "a\xc3", false },
        { "four-byte sequence cut short", "\xf0\x9f\x98", false },
        { "sequence broken by ASCII", "\xe2\x82" "a", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "beyond the last character", "\xf4\x90\x80\x80", false },
        { "lead byte F5", "\xf5\x80\x80\x80", false },
        { "lead byte FF", "\xff", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
    }

    // Bytes after the first zero byte are not part of the text; bad bytes before it are cleaned.
    const std::string afterZero ("<r/>\0<", 6);
    EXPECT_NE (parseStateXml (afterZero.data(), afterZero.size(), {}), nullptr);
    const std::string beforeZero ("<r/><\0", 6);
    EXPECT_EQ (parseStateXml (beforeZero.data(), beforeZero.size(), {}), nullptr);
}

TEST (StateXmlParser, RefusesNestingBeyondTheLimitAndParsesUpToIt)
{
    EXPECT_NE (parseStateXml (nested (maxStateXmlDepth), {}), nullptr);
    EXPECT_EQ (parseStateXml (nested (maxStateXmlDepth + 1), {}), nullptr);
    // Deep enough to overflow the stack of the framework's recursive parser.
    EXPECT_EQ (parseStateXml (nested (200000), {}), nullptr);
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
    EXPECT_NE (parseStateXml (text, stateAttributeNames (processor)), nullptr);
}

// Each maximal ill-formed part becomes one U+FFFD, as Unicode recommends and as Python's
// bytes.decode ("utf-8", "replace") does; the expected texts were worked out that way.
TEST (StateXmlParser, CleansWhatIsNotAScalarValueAndKeepsTheRest)
{
    const std::string r = "\xef\xbf\xbd"; // U+FFFD

    struct Case
    {
        const char* what;
        std::string bytes;
        std::string expected;
    };

    const Case cases[] = {
        { "ASCII", "My Kick", "My Kick" },
        { "lone continuation byte", "a\x80" "b", "a" + r + "b" },
        { "lone high surrogate (Linux name bytes)", "a\xed\xa0\x80" "b", "a" + r + r + r + "b" },
        { "lone low surrogate", "\xed\xb0\x80", r + r + r },
        { "reversed surrogate pair", "\xed\xb0\x80\xed\xa0\x80", r + r + r + r + r + r },
        { "surrogate pair in CESU-8", "\xed\xa0\xbd\xed\xb8\x80", r + r + r + r + r + r },
        { "overlong slash", "\xc0\xaf", r + r },
        { "overlong three bytes", "\xe0\x80\xaf", r + r + r },
        { "four-byte sequence cut short", "\xf0\x9f\x98", r },
        { "sequence broken by ASCII", "\xe2\x82" "a", r + "a" },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r },
        { "five-byte form", "\xf8\x88\x80\x80\x80", r + r + r + r + r },
        { "lead byte FF", "\xff", r },
        { "valid astral character", "\xf0\x9f\xa5\x81", "\xf0\x9f\xa5\x81" },
        { "euro sign then a stray byte and a cut sequence", "\xe2\x82\xac\x80\xe2", "\xe2\x82\xac" + r + r },
        { "markup around a bad byte stays", "<r v=\"\xff\"/>", "<r v=\"" + r + "\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto clean = withScalarValuesOnly (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (clean, c.expected);
        EXPECT_TRUE (isValidUtf8 (clean.data(), clean.size()));
    }

    // A lone surrogate as a Windows file name gives it: one character, not a scalar value.
    const juce::juce_wchar windowsName[] = { 'a', 0xd800, 'b', 0 };
    EXPECT_EQ (withScalarValuesOnly (juce::String (juce::CharPointer_UTF32 (windowsName))).toStdString(), "a" + r + r + r + "b");
}

// What the framework's parser is given: no declaration, comment or instruction, references to
// what is no character replaced, and only the attributes asked for.
TEST (StateXmlParser, HandsTheFrameworkOnlyPlainMarkupAndTheKeptAttributes)
{
    const XmlAttributeNames kept { "a" };

    struct Case
    {
        const char* text;
        const char* expected;
    };

    const Case cases[] = {
        { "<?xml version=\"1.0\"?> <!-- c --><r a=\"1\" b=\"2\"><?pi x?>t&#xD800;</r>", " <r a=\"1\">t&#65533;</r>" },
        { "<r b=\"&#0;\" a=\"&#0;&#x41;\"/>", "<r a=\"&#65533;&#x41;\"/>" },
        { "<r\n b='x'\ta=\"1\"\n/>", "<r\ta=\"1\"\n/>" },
        { "<PARAMETERS><?a?>b</PARAMETERS>", "<PARAMETERS>b</PARAMETERS>" },
        { "<r>&#1114112;&#55296;&#65;</r>", "<r>&#65533;&#65533;&#65;</r>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto plain = toPlainXml (c.text, 8, &kept);
        ASSERT_TRUE (plain.has_value());
        EXPECT_EQ (*plain, c.expected);
    }

    // The text that sent the framework's parser into an endless loop now reads as a root with
    // the text "b".
    const auto xml = parseStateXml ("<PARAMETERS><?a?>b</PARAMETERS>", kept);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getAllSubText(), "b");
}
