// Writes an image to a PNG file, for the tools that draw or photograph the editor.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace korvane::tools
{
/** Replaces the file with the image as PNG and prints what was written; false when it fails. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream appends to an existing file, so start from nothing.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << "  " << image.getWidth() << " x " << image.getHeight() << "\n";
    return true;
}
} // namespace korvane::tools
