// Whether a path names an ordinary file, through links, on every system the plug-in runs on.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The size in bytes of the file that the path names, after following links, when that is a
    regular file; nothing for a folder, a pipe, a device, a socket, a broken link or a missing
    file. Opening a pipe would wait for a writer, and a device may never end. */
std::optional<juce::int64> regularFileSize (const juce::File& file);
