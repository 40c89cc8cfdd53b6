// A VST3 byte stream over memory, for the states a host saves and restores.
#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace korvane::vst3host
{
Steinberg::tresult PLUGIN_API MemoryStream::queryInterface (const Steinberg::TUID iid, void** obj)
{
    // Both the FUnknown and the IBStream IDs answer with the IBStream base, so FUnknown is always
    // reached through the same base. A match adds a reference, as the SDK's QUERY_INTERFACE macro
    // does.
    QUERY_INTERFACE (iid, obj, Steinberg::FUnknown::iid, Steinberg::IBStream)
    QUERY_INTERFACE (iid, obj, Steinberg::IBStream::iid, Steinberg::IBStream)
    QUERY_INTERFACE (iid, obj, Steinberg::ISizeableStream::iid, Steinberg::ISizeableStream)
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API MemoryStream::release()
{
    // Uses the value the atomic decrement returned and never reads the counter again after a
    // possible delete.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

Steinberg::tresult PLUGIN_API MemoryStream::read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead)
{
    // Negative counts are refused, and a null buffer is allowed only for zero bytes.
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return Steinberg::kInvalidArgument;

    // The bytes left after the position, clamped to zero when a seek went past the end. With size
    // 10 and position 7, a request for 5 reads 3; at position 12 it reads 0.
    const auto count = std::min ((size_t) numBytes, bytes.size() - std::min (position, bytes.size()));

    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, count);

    // Reading at or past the end still answers kResultTrue; the caller learns of the end only
    // through numBytesRead.
    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = (Steinberg::int32) count;

    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API MemoryStream::write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return Steinberg::kInvalidArgument;

    // Writing grows the array. After a seek past the end the gap is zero-filled: with size 4 and
    // position 6, writing 2 bytes gives size 8 with bytes 4 and 5 zero.
    if (bytes.size() < position + (size_t) numBytes)
        bytes.resize (position + (size_t) numBytes);

    if (numBytes > 0)
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);

    position += (size_t) numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API MemoryStream::seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result)
{
    Steinberg::int64 target = pos;

    if (mode == kIBSeekCur)
        target += (Steinberg::int64) position;
    else if (mode == kIBSeekEnd)
        target += (Steinberg::int64) bytes.size();
    else if (mode != kIBSeekSet)
        return Steinberg::kInvalidArgument;

    // A negative target is refused and the position is left unchanged; a target past the end is
    // allowed.
    if (target < 0)
        return Steinberg::kResultFalse;

    position = (size_t) target;

    if (result != nullptr)
        *result = target;

    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API MemoryStream::tell (Steinberg::int64* pos)
{
    if (pos == nullptr)
        return Steinberg::kInvalidArgument;

    *pos = (Steinberg::int64) position;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API MemoryStream::getStreamSize (Steinberg::int64& size)
{
    size = (Steinberg::int64) bytes.size();
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API MemoryStream::setStreamSize (Steinberg::int64 size)
{
    if (size < 0)
        return Steinberg::kInvalidArgument;

    // The position does not move, so shrinking below it leaves reads returning nothing until a
    // write grows the array again.
    bytes.resize ((size_t) size);
    return Steinberg::kResultTrue;
}
} // namespace korvane::vst3host
