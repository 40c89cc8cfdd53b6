// Windows-1252 text, as Windows editors save files in Western European languages.
#pragma once

#include <string>

/** The Windows-1252 bytes as UTF-8. 0x80 to 0x9F map by the Windows-1252 table (0x80 is the euro
    sign); the five codes it leaves undefined map to the control characters of the same number,
    as web browsers read them. Every other byte is the Latin-1 character of its number. */
std::string windows1252ToUtf8 (const char* bytes, size_t numBytes);
