// Whether a path names an ordinary file, through links, on every system the plug-in runs on.
#include "RegularFile.h"

#include <filesystem>

namespace
{
/** The path in the system's own form, so nothing is converted: a name holding a lone surrogate
    (Windows) or bytes that are not UTF-8 (Linux) would make a conversion throw. */
std::filesystem::path nativePath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toRawUTF8());
   #endif
}
} // namespace

std::optional<juce::int64> regularFileSize (const juce::File& file)
{
    // status() follows links (stat on POSIX) and reports a link loop as an error.
    const auto path = nativePath (file);
    std::error_code error;

    if (! std::filesystem::is_regular_file (std::filesystem::status (path, error)) || error)
        return {};

    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return {};

    return (juce::int64) size;
}
