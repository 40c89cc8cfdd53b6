// Tests of the guarded XML reader: what it accepts, how deep, and what it hands a reader.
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

/** Writes down what the parser hands it: "<depth name a=value>" for an element, "depth:text"
    for a text, separated by "|". */
struct ReadEventLog : StateXmlReader
{
    void startElement (int depth, std::string_view name, const XmlAttributes& attributes) override
    {
        log += (log.empty() ? "" : "|") + std::to_string (depth) + "<" + std::string (name);

        for (const auto& attribute : attributes)
            log += " " + std::string (attribute.name) + "=" + attribute.value;

        log += ">";
    }

    void text (int depth, std::string_view characters) override
    {
        log += (log.empty() ? "" : "|") + std::to_string (depth) + ":" + std::string (characters);
    }

    std::string log;
};

bool readsAsState (const std::string& bytes, const XmlAttributeNames& kept = {})
{
    ReadEventLog events;
    return readStateXml (bytes.data(), bytes.size(), kept, events);
}

bool readsAsState (const juce::String& text) { return readsAsState (text.toStdString()); }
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
        { "white space before the root", " \r\n\t<r/>", 8, true },
        { "text before the root", "x<r/>", 8, false },
        { "reference before the root", "&amp;<r/>", 8, false },
        { "text after the root", "<r/>x", 8, true },
        { "two elements at the top", "<r/><s><t/></s>", 8, true },
        { "no element at all", "  <!-- c -->", 8, false },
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
    EXPECT_TRUE (readsAsState (afterZero));
    const std::string beforeZero ("<r/><\0", 6);
    EXPECT_FALSE (readsAsState (beforeZero));
}

TEST (StateXmlParser, RefusesNestingBeyondTheLimitAndParsesUpToIt)
{
    EXPECT_TRUE (readsAsState (nested (maxStateXmlDepth)));
    EXPECT_FALSE (readsAsState (nested (maxStateXmlDepth + 1)));
    // Deep enough to overflow the stack of a recursive parser.
    EXPECT_FALSE (readsAsState (nested (200000)));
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
    const auto utf8 = text.toStdString();
    EXPECT_TRUE (readKnownState (utf8.data(), utf8.size(), processor.apvts).has_value());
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

// What a reader is handed: the document element and its tree in order, each element with only the
// kept attributes, values and texts with their references replaced (what is no character by
// U+FFFD, an unknown name by itself, as the framework reads it), text line ends as line feeds;
// nothing of declarations, comments, instructions or what follows the document element.
TEST (StateXmlParser, HandsTheReaderTheDocumentElementsTreeWithOnlyTheKeptAttributes)
{
    const XmlAttributeNames kept { "a" };
    const std::string r = "\xef\xbf\xbd"; // U+FFFD

    struct Case
    {
        const char* text;
        std::string expected;
    };

    const Case cases[] = {
        { "<?xml version=\"1.0\"?> <!-- c --><r a=\"1\" b=\"2\"><?pi x?>t&#xD800;</r>", "0<r a=1>|0:t" + r },
        { "<r b=\"&#0;\" a=\"&#0;&#x41;\"/>", "0<r a=" + r + "A>" },
        { "<r\n b='x'\ta=\"1\"\n/>", "0<r a=1>" },
        { "<PARAMETERS><?a?>b</PARAMETERS>", "0<PARAMETERS>|0:b" },
        { "<r>&#1114112;&#55296;&#65;</r>", "0<r>|0:" + r + r + "A" },
        { "<r a=\"&amp;&lt;&gt;&quot;&apos;&AMP;&Lt;&foo;&#x20AC;&#233;\"/>", "0<r a=&<>\"'&<foo\xe2\x82\xac\xc3\xa9>" },
        { "<r a='x\r\ny\"'>a\r\nb\rc&#13;d</r>", "0<r a=x\r\ny\">|0:a\nb\nc\rd" },
        { "<r><s a=\"2\" b=\"3\"><t a=\"\"/>u</s>v<!-- w -->x</r>", "0<r>|1<s a=2>|2<t a=>|1:u|0:v|0:x" },
        { "<r><s></x>t</r>", "0<r>|1<s>|0:t" },
        { "<r/><s a=\"1\">t</s>", "0<r>" },
        { "<r></r></r><s/>", "0<r>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ReadEventLog events;
        ASSERT_TRUE (readStateXml (std::string_view (c.text), 8, kept, events));
        EXPECT_EQ (events.log, c.expected);
    }
}
