// Parses the XML text of a saved state, refusing texts that could exhaust the stack of the framework's parser.
#include "StateXmlParser.h"

#include <cstring>

namespace
{
/** Walks the UTF-8 bytes of a text the way the framework's parser tokenises it, for the subset of
    XML that needs no guessing; anything outside that subset is refused rather than interpreted. */
class PlainXmlScanner
{
public:
    PlainXmlScanner (const char* textToScan, size_t numBytes) : text (textToScan), size (numBytes) {}

    bool scan (int maxDepth)
    {
        int depth = 0;
        bool sawElement = false;

        while (pos < size)
        {
            const auto c = text[pos];

            if (c == '&')
            {
                if (! skipReference())
                    return false;
            }
            else if (c != '<')
            {
                ++pos;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else if (startsWith ("</"))
            {
                pos += 2;

                if (! skipName())
                    return false;

                skipWhitespace();

                if (! skipChar ('>'))
                    return false;

                // A stray closing tag never lowers the count below the top level.
                depth = juce::jmax (0, depth - 1);
            }
            else
            {
                ++pos;

                if (! skipName())
                    return false;

                bool selfClosing = false;

                if (! skipAttributes (selfClosing))
                    return false;

                sawElement = true;

                if (! selfClosing && ++depth > maxDepth)
                    return false;
            }
        }

        // A text cut off before its elements are closed is refused here: the framework's parser
        // would read a root cut inside its opening tag as a complete root without children.
        return sawElement && depth == 0;
    }

private:
    static bool isNameByte (unsigned char c)
    {
        // Bytes of multi-byte UTF-8 characters count as name bytes; where the framework disagrees
        // it ends the name earlier and stops reading that element, which only nests less.
        return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':'
            || c == '.' || c >= 0x80;
    }

    static bool isWhitespaceByte (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return size - pos >= n && std::memcmp (text + pos, s, n) == 0;
    }

    bool skipPast (const char* terminator, size_t openerLength)
    {
        const auto n = std::strlen (terminator);

        for (auto i = pos + openerLength; i + n <= size; ++i)
        {
            if (std::memcmp (text + i, terminator, n) == 0)
            {
                pos = i + n;
                return true;
            }
        }

        return false;
    }

    bool skipChar (char expected)
    {
        if (pos < size && text[pos] == expected)
        {
            ++pos;
            return true;
        }

        return false;
    }

    void skipWhitespace()
    {
        while (pos < size && isWhitespaceByte (text[pos]))
            ++pos;
    }

    bool skipName()
    {
        const auto start = pos;

        while (pos < size && isNameByte ((unsigned char) text[pos]))
            ++pos;

        return pos > start;
    }

    /** Attributes up to the end of a start tag: name, '=', a quoted value, repeated. */
    bool skipAttributes (bool& selfClosing)
    {
        for (;;)
        {
            skipWhitespace();

            if (startsWith ("/>"))
            {
                pos += 2;
                selfClosing = true;
                return true;
            }

            if (skipChar ('>'))
                return true;

            if (! skipName())
                return false;

            skipWhitespace();

            if (! skipChar ('='))
                return false;

            skipWhitespace();

            if (pos >= size || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto quote = text[pos++];

            while (pos < size && text[pos] != quote)
            {
                if (text[pos] == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            if (! skipChar (quote))
                return false;
        }
    }

    /** "&name;", "&#digits;" or "&#xhex;": the forms that the framework's parser reads exactly to
        their semicolon. Any other form may make it read past a quote or a tag. */
    bool skipReference()
    {
        auto i = pos + 1;
        size_t count = 0;

        auto countWhile = [&] (auto predicate, size_t limit)
        {
            while (i < size && count < limit && predicate ((unsigned char) text[i]))
            {
                ++i;
                ++count;
            }
        };

        if (i < size && text[i] == '#')
        {
            ++i;

            if (i < size && (text[i] == 'x' || text[i] == 'X'))
            {
                ++i;
                countWhile ([] (unsigned char c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; }, 8);
            }
            else
            {
                countWhile ([] (unsigned char c) { return c >= '0' && c <= '9'; }, 12);
            }
        }
        else
        {
            countWhile ([] (unsigned char c) { return c < 0x80 && juce::CharacterFunctions::isLetterOrDigit ((char) c); },
                        size);
        }

        if (count == 0 || i >= size || text[i] != ';')
            return false;

        pos = i + 1;
        return true;
    }

    const char* text;
    size_t size;
    size_t pos = 0;
};
} // namespace

bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth)
{
    return PlainXmlScanner (text.toRawUTF8(), text.getNumBytesAsUTF8()).scan (maxDepth);
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if (! isPlainXmlWithinDepth (text, maxStateXmlDepth))
        return {};

    return juce::parseXML (text);
}
