// Windows-1252 text, as Windows editors save files in Western European languages.
#include "Windows1252.h"

#include <juce_core/juce_core.h>

std::string windows1252ToUtf8 (const char* bytes, size_t numBytes)
{
    // Only 0x80 to 0x9F need a table, indexed by b - 0x80, so byte 0x85 reads entry 5.
    static constexpr char16_t from0x80[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
        0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
    };

    std::string out;
    // Each byte yields at least one output byte, so numBytes is the smallest possible result size.
    out.reserve (numBytes);

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto b = (unsigned char) bytes[i];

        if (b < 0x80)
        {
            out += (char) b;
            continue;
        }

        // From 0xA0 up, the byte's number is the character itself, so 0xE9 becomes U+00E9, which
        // is two UTF-8 bytes.
        const auto c = (juce::juce_wchar) (b < 0xa0 ? from0x80[b - 0x80] : b);
        char utf8[4] {};
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (utf8).write (c);
        // Only the encoded length is appended, not the whole four-byte buffer.
        out.append (utf8, length);
    }

    return out;
}
