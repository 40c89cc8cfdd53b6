// The message and attribute list a host creates for a plug-in's two halves to talk through.
#include "HostMessage.h"

#include <algorithm>
#include <cstring>

namespace korvane::vst3host
{
namespace
{
// Shared lookup behind getInt, getFloat and getString: a null id is an invalid argument, an
// unknown id gives kResultFalse and leaves value untouched, and a found entry is copied into
// value.
template <typename Map, typename Value>
Steinberg::tresult findAttribute (Map& map, const char* id, Value& value)
{
    if (id == nullptr)
        return Steinberg::kInvalidArgument;

    // The id is turned into a std::string key, so the lookup compares characters, not pointer
    // addresses.
    const auto found = map.find (id);

    if (found == map.end())
        return Steinberg::kResultFalse;

    value = found->second;
    return Steinberg::kResultTrue;
}
} // namespace

Steinberg::tresult PLUGIN_API HostAttributeList::setInt (AttrID id, Steinberg::int64 value)
{
    const std::lock_guard<std::mutex> held (lock);
    // operator[] inserts or overwrites, so setting an id twice keeps the last value. Each type has
    // its own map, so one id can hold an int and a float at once. A null id is accepted here
    // rather than refused.
    ints[id != nullptr ? id : ""] = value;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostAttributeList::getInt (AttrID id, Steinberg::int64& value)
{
    const std::lock_guard<std::mutex> held (lock);
    return findAttribute (ints, id, value);
}

Steinberg::tresult PLUGIN_API HostAttributeList::setFloat (AttrID id, double value)
{
    const std::lock_guard<std::mutex> held (lock);
    floats[id != nullptr ? id : ""] = value;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostAttributeList::getFloat (AttrID id, double& value)
{
    const std::lock_guard<std::mutex> held (lock);
    return findAttribute (floats, id, value);
}

Steinberg::tresult PLUGIN_API HostAttributeList::setString (AttrID id, const Steinberg::Vst::TChar* string)
{
    if (string == nullptr)
        return Steinberg::kInvalidArgument;

    const std::lock_guard<std::mutex> held (lock);
    // Copies the characters up to the first zero char16_t; the caller's buffer is not kept after
    // the call.
    strings[id != nullptr ? id : ""] = std::u16string (reinterpret_cast<const char16_t*> (string));
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostAttributeList::getString (AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes)
{
    const std::lock_guard<std::mutex> held (lock);
    std::u16string value;

    // The lookup runs before the buffer checks, so a missing id answers kResultFalse even when the
    // buffer is null.
    if (const auto result = findAttribute (strings, id, value); result != Steinberg::kResultTrue)
        return result;

    // Room is counted in TChars and an odd trailing byte is dropped: 9 bytes give a room of 4.
    const auto room = sizeInBytes / sizeof (Steinberg::Vst::TChar);

    if (string == nullptr || room == 0)
        return Steinberg::kInvalidArgument;

    // One TChar is kept for the terminator. A 10-character value with a room of 4 copies 3
    // characters and writes the zero at index 3, and the call still answers kResultTrue.
    const auto count = std::min<size_t> (value.size(), room - 1);
    std::memcpy (string, value.data(), count * sizeof (Steinberg::Vst::TChar));
    string[count] = 0;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostAttributeList::setBinary (AttrID id, const void* data, Steinberg::uint32 sizeInBytes)
{
    // A null pointer with a size of zero is allowed and stores an empty blob.
    if (data == nullptr && sizeInBytes > 0)
        return Steinberg::kInvalidArgument;

    const std::lock_guard<std::mutex> held (lock);
    const auto* bytes = static_cast<const char*> (data);
    // The bytes are copied, so the caller's buffer may go once the call returns.
    blobs[id != nullptr ? id : ""] = std::vector<char> (bytes, bytes + sizeInBytes);
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostAttributeList::getBinary (AttrID id, const void*& data, Steinberg::uint32& sizeInBytes)
{
    const std::lock_guard<std::mutex> held (lock);

    // The id is checked under the lock, as the other getters do.
    if (id == nullptr)
        return Steinberg::kInvalidArgument;

    const auto found = blobs.find (id);

    if (found == blobs.end())
        return Steinberg::kResultFalse;

    // The blob stays where it is until it is set again, as the interface promises.
    data = found->second.data();
    // The pointer aims into the stored vector and does not outlive the list.
    sizeInBytes = (Steinberg::uint32) found->second.size();
    return Steinberg::kResultTrue;
}
} // namespace korvane::vst3host
