// Reads untrusted XML (saved states, preset files) itself, handing a reader only the parts it reads.
#include "StateXmlParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace
{
bool isUnicodeScalar (juce::uint64 c) { return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

const char* const replacementCharacter = "\xef\xbf\xbd"; // U+FFFD in UTF-8

/** Walks the UTF-8 bytes of a text in the subset of XML that needs no guessing and hands the
    reader the document element's tree; anything outside that subset is refused rather than
    interpreted. Nothing here keeps a name beyond the tag it is in. */
class StateXmlScanner
{
public:
    /** Without a set of names to keep, every attribute is kept (and checked for a repeated name). */
    StateXmlScanner (std::string_view textToScan, const XmlAttributeNames* attributesToKeep, StateXmlReader* readerToUse)
        : text (textToScan.data()), size (textToScan.size()), kept (attributesToKeep), reader (readerToUse)
    {
    }

    bool scan (int maxDepth)
    {
        while (pos < size)
        {
            if (text[pos] != '<')
            {
                if (! readText())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                // The declaration and every other instruction are skipped. (The framework's own
                // parser looped for ever on an instruction followed by text.)
                if (! skipInstruction())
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
                rootClosed = rootClosed || (rootSeen && depth == 0);
            }
            else if (! readStartTag (maxDepth))
            {
                return false;
            }
        }

        // A text cut off before its elements are closed is refused: a root cut inside its opening
        // tag must not read as a complete root without children.
        return rootSeen && depth == 0;
    }

private:
    static bool isNameByte (unsigned char c)
    {
        // ASCII only: a host's parser (the framework's, for one) may end a name with any other
        // character where this scan would not, give up on the tag and read a quoted value as markup.
        return c < 0x80
            && (juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.');
    }

    static bool isWhitespaceByte (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** True while the reader is handed what the scan meets: inside the document element. */
    bool reading() const { return reader != nullptr && ! rootClosed; }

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
        pos += 2;

        if (! skipName())
            return false;

        if (! startsWith ("?>") && (pos >= size || ! isWhitespaceByte (text[pos])))
            return false;

        return skipPast ("?>", 0);
    }

    /** Characters up to the next markup. Before the document element only white space may stand;
        inside it the text goes to the reader, decoded; after it, it is only checked. */
    bool readText()
    {
        characters.clear();
        const bool wanted = reading() && rootSeen;
        bool onlyWhitespace = true;

        while (pos < size && text[pos] != '<')
        {
            const auto c = text[pos];

            if (c == '&')
            {
                onlyWhitespace = false;

                if (! readReference (wanted ? &characters : nullptr))
                    return false;

                continue;
            }

            onlyWhitespace = onlyWhitespace && isWhitespaceByte (c);
            ++pos;

            if (! wanted)
                continue;

            // A line end, CR LF or a lone CR, reads as one line feed.
            if (c == '\r')
                characters += (pos < size && text[pos] == '\n') ? "" : "\n";
            else
                characters += c;
        }

        if (! rootSeen && ! onlyWhitespace)
            return false;

        if (wanted && ! characters.empty())
            reader->text (depth - 1, characters);

        return true;
    }

    bool readStartTag (int maxDepth)
    {
        ++pos;
        const auto nameStart = pos;

        if (! skipName())
            return false;

        const std::string_view name (text + nameStart, pos - nameStart);
        bool selfClosing = false;

        if (! readAttributes (selfClosing))
            return false;

        if (reading())
            reader->startElement (depth, name, attributes);

        rootSeen = true;

        if (selfClosing)
            rootClosed = rootClosed || depth == 0;
        else if (++depth > maxDepth)
            return false;

        return true;
    }

    /** Attributes up to the end of a start tag: name, '=', a quoted value, repeated. A kept name
        that appears twice refuses the tag: one reader would take the first, another the last. */
    bool readAttributes (bool& selfClosing)
    {
        attributes.clear();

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

            const std::string_view name (text + nameStart, pos - nameStart);
            const bool keep = kept == nullptr || kept->find (name) != kept->end();
            std::string* value = nullptr;

            // Only the kept values are decoded; the check for duplicates then sorts a few hundred
            // names at most, however many the tag carries.
            if (keep)
                value = &attributes.emplace_back (XmlAttribute { name, {} }).value;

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
                    if (! readReference (value))
                        return false;
                }
                else
                {
                    if (value != nullptr)
                        *value += text[pos];

                    ++pos;
                }
            }

            if (! skipChar (quote))
                return false;
        }
    }

    bool namesAreDistinct()
    {
        names.clear();

        for (const auto& attribute : attributes)
            names.push_back (attribute.name);

        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) == names.end();
    }

    /** "&name;", "&#digits;" or "&#xhex;", written to out (when given) as the characters it
        names. Any other form is refused: a host's parser may read it past a quote or a tag. A
        number that names no character reads as U+FFFD: stored as it is, it would be saved back in
        a form that could not be read again. */
    bool readReference (std::string* out)
    {
        auto i = pos + 1;
        const auto nameStart = i;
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

        if (out == nullptr)
            return true;

        if (numeric)
            appendUtf8 (*out, isUnicodeScalar (codePoint) ? (juce::juce_wchar) codePoint : (juce::juce_wchar) 0xfffd);
        else
            *out += namedCharacter ({ text + nameStart, i - nameStart });

        return true;
    }

    /** The five references XML names, in any case, as the framework reads them; any other name
        reads as itself. */
    static std::string namedCharacter (std::string_view name)
    {
        static const std::pair<const char*, const char*> known[] = { { "amp", "&" }, { "lt", "<" }, { "gt", ">" },
                                                                     { "quot", "\"" }, { "apos", "'" } };

        for (const auto& [entity, character] : known)
            if (name.size() == std::strlen (entity)
                && std::equal (name.begin(), name.end(), entity,
                               [] (char a, char b) { return std::tolower ((unsigned char) a) == b; }))
                return character;

        return std::string (name);
    }

    static void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        char bytes[4];
        const auto n = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (bytes).write (c);
        out.append (bytes, n);
    }

    const char* text;
    size_t size;
    const XmlAttributeNames* kept;
    StateXmlReader* reader;
    size_t pos = 0;
    int depth = 0;
    bool rootSeen = false, rootClosed = false;
    XmlAttributes attributes;
    std::vector<std::string_view> names;
    std::string characters;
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

const std::string* findAttribute (const XmlAttributes& attributes, std::string_view name)
{
    for (const auto& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;

    return nullptr;
}

bool readStateXml (std::string_view utf8Text, int maxDepth, const XmlAttributeNames& keptAttributes, StateXmlReader& reader)
{
    return StateXmlScanner (utf8Text, &keptAttributes, &reader).scan (maxDepth);
}

bool isPlainXmlWithinDepth (const juce::String& text, int maxDepth)
{
    return StateXmlScanner ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }, nullptr, nullptr).scan (maxDepth);
}

bool readStateXml (const char* bytes, size_t numBytes, const XmlAttributeNames& keptAttributes, StateXmlReader& reader)
{
    // An empty file's bytes may have no buffer at all.
    if (bytes == nullptr || numBytes == 0)
        return false;

    // A text ends at its first zero byte, as the framework reads one.
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    if (numBytes == 0)
        return false;

    // Names are ASCII only, so a bad sequence can only lie in a value, a text or a comment: it
    // costs that value its character, never the whole text.
    const auto clean = withScalarValuesOnly (bytes, numBytes);
    return readStateXml (clean, maxStateXmlDepth, keptAttributes, reader);
}
