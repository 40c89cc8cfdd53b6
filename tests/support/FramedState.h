// State blocks in the framework's "VC2!" framing, built by hand for the tests and benchmarks that
// give the plug-in texts of their own.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace korvane::test
{
constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!", little-endian

/** The magic, the count, the bytes and a zero byte, as AudioProcessor::copyXmlToBinary frames its
    text; a count other than the size makes a damaged block. */
inline juce::MemoryBlock framedState (const void* bytes, size_t size, int count)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) stateMagic);
    out.writeInt (count);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The same for text given as raw bytes, which need not be UTF-8, with its true size. */
inline juce::MemoryBlock framedState (const std::string& bytes)
{
    return framedState (bytes.data(), bytes.size(), (int) bytes.size());
}
} // namespace korvane::test
