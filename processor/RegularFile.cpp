// Whether a path names an ordinary file, through links, on every system the plug-in runs on.
#include "RegularFile.h"

#include <filesystem>

std::optional<juce::int64> regularFileSize (const juce::File& file)
{
    // status() follows links (stat on POSIX) and reports a link loop as an error.
    const auto path = std::filesystem::u8path (file.getFullPathName().toRawUTF8());
    std::error_code error;

    if (! std::filesystem::is_regular_file (std::filesystem::status (path, error)) || error)
        return {};

    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return {};

    return (juce::int64) size;
}
