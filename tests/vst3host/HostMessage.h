// The message and attribute list a host creates for a plug-in's two halves to talk through.
#pragma once

#include "RefCounted.h"

#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::vst3host
{
/** Named integers, floats, strings and binary blobs, as IAttributeList holds them. */
class HostAttributeList : public RefCounted<Steinberg::Vst::IAttributeList>
{
public:
    // Answers only for FUnknown and IAttributeList.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (iid, obj); }

    Steinberg::tresult PLUGIN_API setInt (AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt (AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat (AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat (AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString (AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString (AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary (AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary (AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

private:
    // One mutex guards all four maps, and every setter and getter takes it, so the list can be
    // used from several threads at once.
    std::mutex lock;
    // Keys are std::string copies of the id, so the caller's id string need not outlive the call.
    std::map<std::string, Steinberg::int64> ints;
    std::map<std::string, double> floats;
    // Stored without a terminator; getString adds one when it copies out.
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> blobs;
};

/** A message with an ID and its attributes. */
class HostMessage : public RefCounted<Steinberg::Vst::IMessage>
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answerQuery (iid, obj); }

    // Points into messageId and stays valid only until the next setMessageID or the message's
    // destruction.
    Steinberg::FIDString PLUGIN_API getMessageID() override { return messageId.c_str(); }
    // The id is copied; a null id is stored as an empty ID.
    void PLUGIN_API setMessageID (Steinberg::FIDString id) override { messageId = id != nullptr ? id : ""; }
    // Returns the pointer without addRef. The message keeps its own reference through HostOwned,
    // so a caller that keeps the list past the message must addRef it.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes.get(); }

private:
    std::string messageId;
    // Default-constructed, so each message makes its own new list and releases it when the message
    // goes.
    HostOwned<HostAttributeList> attributes;
};
} // namespace korvane::vst3host
