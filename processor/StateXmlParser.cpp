// Parses untrusted XML (saved states, preset files), refusing whatever the framework's parser could mishandle.
#include "StateXmlParser.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
bool isUnicodeScalar (juce::uint64 c) { return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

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

        skipWhitespace();

        if (startsWith ("<?xml") && size - pos > 5 && (isWhitespaceByte (text[pos + 5]) || text[pos + 5] == '?'))
            if (! skipPast ("?>", 5))
                return false;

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
                // The framework's parser skips an instruction as white space and then steps back
                // over it to read the text that follows, which it does again for ever.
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
        // ASCII only: for any other character the framework's parser may end the name where this
        // scan would not, give up on the tag and read a quoted value as markup.
        return c < 0x80
            && (juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.');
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

    /** Attributes up to the end of a start tag: name, '=', a quoted value, repeated. A name that
        appears twice refuses the tag: the framework would load one value and save back the other. */
    bool skipAttributes (bool& selfClosing)
    {
        names.clear();

        for (;;)
        {
            skipWhitespace();

            if (startsWith ("/>"))
            {
                pos += 2;
                selfClosing = true;
                return namesAreDistinct();
            }

            if (skipChar ('>'))
                return namesAreDistinct();

            const auto nameStart = pos;

            if (! skipName())
                return false;

            names.emplace_back (text + nameStart, pos - nameStart);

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

    bool namesAreDistinct()
    {
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) == names.end();
    }

    /** "&name;", "&#digits;" or "&#xhex;": the forms that the framework's parser reads exactly to
        their semicolon. Any other form may make it read past a quote or a tag. */
    bool skipReference()
    {
        auto i = pos + 1;
        size_t count = 0;
        juce::uint64 codePoint = 0;

        auto countWhile = [&] (auto digitValue, juce::uint64 base, size_t limit)
        {
            for (; i < size && count < limit && digitValue ((unsigned char) text[i]) >= 0; ++i, ++count)
                codePoint = codePoint * base + (juce::uint64) digitValue ((unsigned char) text[i]);
        };

        const bool numeric = i < size && text[i] == '#';

        if (numeric)
        {
            ++i;

            if (i < size && (text[i] == 'x' || text[i] == 'X'))
            {
                ++i;
                countWhile ([] (unsigned char c) { return juce::CharacterFunctions::getHexDigitValue (c); }, 16, 8);
            }
            else
            {
                countWhile ([] (unsigned char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }, 10, 12);
            }
        }
        else
        {
            countWhile ([] (unsigned char c) { return c < 0x80 && juce::CharacterFunctions::isLetterOrDigit ((char) c) ? 0 : -1; },
                        0, size);
        }

        if (count == 0 || i >= size || text[i] != ';')
            return false;

        // A number that names no character would be stored as bytes that are not UTF-8, and the
        // state saved from it could not be read back.
        if (numeric && ! isUnicodeScalar (codePoint))
            return false;

        pos = i + 1;
        return true;
    }

    const char* text;
    size_t size;
    size_t pos = 0;
    std::vector<std::string_view> names;
};
} // namespace

bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth)
{
    return PlainXmlScanner (text.toRawUTF8(), text.getNumBytesAsUTF8()).scan (maxDepth);
}

bool isValidUtf8 (const char* bytes, size_t numBytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = b[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The shortest form only: the lead byte fixes the length and the lowest value allowed.
        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        static constexpr juce::uint32 lowest[] = { 0, 0x80, 0x800, 0x10000 };

        if (extra == 0 || lead > 0xf4 || numBytes - i <= (size_t) extra)
            return false;

        juce::uint32 c = lead & (0x3fu >> extra);

        for (int k = 1; k <= extra; ++k)
        {
            if ((b[i + (size_t) k] & 0xc0) != 0x80)
                return false;

            c = (c << 6) | (b[i + (size_t) k] & 0x3fu);
        }

        if (c < lowest[extra] || ! isUnicodeScalar (c))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseStateXml (const char* bytes, size_t numBytes)
{
    // An empty file's bytes may have no buffer at all.
    if (bytes == nullptr || numBytes == 0)
        return {};

    // The framework reads a text only up to its first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    if (numBytes == 0 || ! isValidUtf8 (bytes, numBytes))
        return {};

    return parseStateXml (juce::String::fromUTF8 (bytes, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if (! isPlainXmlWithinDepth (text, maxStateXmlDepth))
        return {};

    return juce::parseXML (text);
}
