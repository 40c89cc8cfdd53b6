// Parses untrusted XML (saved states, preset files), refusing whatever the framework's parser could mishandle.
#include "StateXmlParser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
bool isUnicodeScalar (juce::uint64 c) { return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

const char* const replacementCharacter = "\xef\xbf\xbd"; // U+FFFD in UTF-8

/** Walks the UTF-8 bytes of a text the way the framework's parser tokenises it, for the subset of
    XML that needs no guessing, and writes out what the framework's parser is to see; anything
    outside that subset is refused rather than interpreted. */
class PlainXmlScanner
{
public:
    PlainXmlScanner (std::string_view textToScan, const XmlAttributeNames* attributesToKeep)
        : text (textToScan.data()), size (textToScan.size()), kept (attributesToKeep)
    {
    }

    std::optional<std::string> scan (int maxDepth)
    {
        int depth = 0;
        bool sawElement = false;
        out.reserve (size);

        while (pos < size)
        {
            const auto c = text[pos];

            if (c == '&')
            {
                if (! skipReference (true))
                    return {};
            }
            else if (c != '<')
            {
                ++pos;
            }
            else if (startsWith ("<!--"))
            {
                const auto start = pos;

                if (! skipPast ("-->", 4))
                    return {};

                leaveOut (start);
            }
            else if (startsWith ("<?"))
            {
                // The framework's parser skips an instruction as white space and then steps back
                // over it to read the text that follows, which it does again for ever; the
                // declaration and every other instruction are left out of what it sees.
                if (! skipInstruction())
                    return {};
            }
            else if (startsWith ("</"))
            {
                pos += 2;

                if (! skipName())
                    return {};

                skipWhitespace();

                if (! skipChar ('>'))
                    return {};

                // A stray closing tag never lowers the count below the top level.
                depth = juce::jmax (0, depth - 1);
            }
            else
            {
                ++pos;

                if (! skipName())
                    return {};

                bool selfClosing = false;

                if (! skipAttributes (selfClosing))
                    return {};

                sawElement = true;

                if (! selfClosing && ++depth > maxDepth)
                    return {};
            }
        }

        // A text cut off before its elements are closed is refused here: the framework's parser
        // would read a root cut inside its opening tag as a complete root without children.
        if (! sawElement || depth != 0)
            return {};

        copyUpTo (size);
        return std::move (out);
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

    /** Writes the scanned text up to the given position to the output. */
    void copyUpTo (size_t end)
    {
        out.append (text + copied, end - copied);
        copied = end;
    }

    /** Leaves the text from start up to the current position out of the output. */
    void leaveOut (size_t start)
    {
        copyUpTo (start);
        copied = pos;
    }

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

    /** "<?target?>" or "<?target ...?>", the declaration among them. */
    bool skipInstruction()
    {
        const auto start = pos;
        pos += 2;

        if (! skipName())
            return false;

        if (! startsWith ("?>") && (pos >= size || ! isWhitespaceByte (text[pos])))
            return false;

        if (! skipPast ("?>", 0))
            return false;

        leaveOut (start);
        return true;
    }

    /** Attributes up to the end of a start tag: name, '=', a quoted value, repeated. A kept name
        that appears twice refuses the tag: the framework would load one value and save back the
        other. */
    bool skipAttributes (bool& selfClosing)
    {
        names.clear();

        for (;;)
        {
            const auto attributeStart = pos;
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

            const std::string_view name (text + nameStart, pos - nameStart);
            const bool keep = kept == nullptr || kept->find (name) != kept->end();

            // Only what the framework will see can be duplicated for it; the check then sorts
            // a few hundred names at most, however many the tag carries.
            if (keep)
                names.push_back (name);
            else
                copyUpTo (attributeStart);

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
                    if (! skipReference (keep))
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            if (! skipChar (quote))
                return false;

            if (! keep)
                copied = pos;
        }
    }

    bool namesAreDistinct()
    {
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) == names.end();
    }

    /** "&name;", "&#digits;" or "&#xhex;": the forms that the framework's parser reads exactly to
        their semicolon. Any other form may make it read past a quote or a tag. When it is written
        out, a number that names no character becomes U+FFFD: the framework would store it as
        bytes that are not UTF-8, and save it back in a form that could not be read again. */
    bool skipReference (bool writtenOut)
    {
        const auto start = pos;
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

        pos = i + 1;

        if (writtenOut && numeric && ! isUnicodeScalar (codePoint))
        {
            copyUpTo (start);
            out += "&#65533;";
            copied = pos;
        }

        return true;
    }

    const char* text;
    size_t size;
    const XmlAttributeNames* kept;
    size_t pos = 0;
    size_t copied = 0;
    std::string out;
    std::vector<std::string_view> names;
};

/** How many continuation bytes follow a lead byte, and the range the first of them must lie in
    for the sequence to be the shortest form of a scalar value; 0 for a byte that leads nothing. */
struct Utf8Lead
{
    int extra;
    unsigned char lowest, highest;
};

Utf8Lead describeLead (unsigned char lead)
{
    if (lead >= 0xc2 && lead <= 0xdf) return { 1, 0x80, 0xbf };
    if (lead == 0xe0)                 return { 2, 0xa0, 0xbf }; // no overlong form
    if (lead == 0xed)                 return { 2, 0x80, 0x9f }; // no surrogate
    if (lead >= 0xe1 && lead <= 0xef) return { 2, 0x80, 0xbf };
    if (lead == 0xf0)                 return { 3, 0x90, 0xbf }; // no overlong form
    if (lead >= 0xf1 && lead <= 0xf3) return { 3, 0x80, 0xbf };
    if (lead == 0xf4)                 return { 3, 0x80, 0x8f }; // nothing beyond U+10FFFF
    return { 0, 0, 0 };
}

/** The length of the well-formed sequence starting at i, or 0 with the length of its maximal
    ill-formed part (at least 1) in badLength. */
size_t wellFormedLength (const unsigned char* b, size_t numBytes, size_t i, size_t& badLength)
{
    if (b[i] < 0x80)
        return 1;

    const auto lead = describeLead (b[i]);
    auto j = i + 1;

    for (int k = 0; k < lead.extra; ++k, ++j)
    {
        const auto lowest = k == 0 ? lead.lowest : (unsigned char) 0x80;
        const auto highest = k == 0 ? lead.highest : (unsigned char) 0xbf;

        if (j >= numBytes || b[j] < lowest || b[j] > highest)
        {
            badLength = juce::jmax ((size_t) 1, j - i);
            return 0;
        }
    }

    if (lead.extra == 0)
    {
        badLength = 1;
        return 0;
    }

    return j - i;
}
} // namespace

bool isValidUtf8 (const char* bytes, size_t numBytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    size_t badLength = 0;

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = wellFormedLength (b, numBytes, i, badLength);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

std::string withScalarValuesOnly (const char* bytes, size_t numBytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    std::string out;
    out.reserve (numBytes);
    size_t badLength = 0;

    for (size_t i = 0; i < numBytes;)
    {
        if (const auto length = wellFormedLength (b, numBytes, i, badLength); length > 0)
        {
            out.append (bytes + i, length);
            i += length;
        }
        else
        {
            out += replacementCharacter;
            i += badLength;
        }
    }

    return out;
}

juce::String withScalarValuesOnly (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (isValidUtf8 (bytes, numBytes))
        return text;

    const auto clean = withScalarValuesOnly (bytes, numBytes);
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

std::optional<std::string> toPlainXml (std::string_view utf8Text, int maxDepth, const XmlAttributeNames* keptAttributes)
{
    return PlainXmlScanner (utf8Text, keptAttributes).scan (maxDepth);
}

bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth)
{
    return toPlainXml ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }, maxDepth).has_value();
}

std::unique_ptr<juce::XmlElement> parseStateXml (const char* bytes, size_t numBytes, const XmlAttributeNames& keptAttributes)
{
    // An empty file's bytes may have no buffer at all.
    if (bytes == nullptr || numBytes == 0)
        return {};

    // The framework reads a text only up to its first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    // Cleaning may make the text up to three times as long; the framework counts in int.
    if (numBytes == 0 || numBytes > INT_MAX / 3)
        return {};

    // Names are ASCII only, so a bad sequence can only lie in a value, a text or a comment: it
    // costs that value its character, never the whole text.
    const auto clean = withScalarValuesOnly (bytes, numBytes);
    const auto plain = toPlainXml (clean, maxStateXmlDepth, &keptAttributes);

    if (! plain)
        return {};

    return juce::parseXML (juce::String::fromUTF8 (plain->data(), (int) plain->size()));
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text, const XmlAttributeNames& keptAttributes)
{
    return parseStateXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), keptAttributes);
}
