// Reference counting as VST3's FUnknown asks of every object a host hands to a plug-in.
#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace korvane::vst3host
{
/** Born with one reference (the creator's), deleted with the last: a plug-in may keep what the
    host gives it (a handler, a message) beyond the call, and releases it when done. */
template <typename Interface>
class RefCounted : public Interface
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 0)
            delete this;

        return left;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    /** Answers queryInterface for FUnknown and the one interface this object implements. */
    Steinberg::tresult answerQuery (const Steinberg::TUID iid, void** obj)
    {
        QUERY_INTERFACE (iid, obj, Steinberg::FUnknown::iid, Interface)
        QUERY_INTERFACE (iid, obj, Interface::iid, Interface)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

/** Owns one reference to a host object: released, not deleted, when the owner goes. */
template <typename Object>
struct HostOwned
{
    explicit HostOwned (Object* created = new Object()) : object (created) {}
    HostOwned (const HostOwned&) = delete;
    HostOwned& operator= (const HostOwned&) = delete;
    ~HostOwned() { object->release(); }

    Object* operator->() const { return object; }
    Object& operator*() const { return *object; }
    Object* get() const { return object; }

    Object* object;
};
} // namespace korvane::vst3host
