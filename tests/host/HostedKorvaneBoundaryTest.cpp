// What a host hands the VST3 client, checked before the client uses it: the trailer of a state, the
// largest block a host announces, and values that are not finite numbers.
#include "HostedKorvane.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using korvane::test::HostedKorvane;

namespace
{
/** The client's trailer around its private data: a zero int64 before it, its size as an int64 and
    the 15-byte identifier after it. */
constexpr size_t trailerBytes = 8 + 8 + 15;

/** A block of `size` bytes whose last 23 are the trailer's size field, claiming `privateSize`
    bytes, and its identifier. */
juce::MemoryBlock blockEndingInTrailer (size_t size, juce::uint64 privateSize)
{
    juce::MemoryOutputStream out;

    for (size_t i = 0; i + 8 + 15 < size; ++i)
        out.writeByte (0);

    out.writeInt64 ((juce::int64) privateSize);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** The hosted instance's component and its audio processor, for the calls a host makes directly. */
struct RawVst3Interfaces : juce::ExtensionsVisitor
{
    explicit RawVst3Interfaces (const HostedKorvane& host) { host.plugin->getExtensions (*this); }

    ~RawVst3Interfaces() override
    {
        if (processor != nullptr)
            processor->release();
    }

    void visitVST3Client (const VST3Client& client) override
    {
        component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());

        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor);
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

bool isFiniteAndSounds (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)))
                return false;

    return audio.getMagnitude (0, 0, audio.getNumSamples()) > 0.01f;
}
} // namespace

// A flipped byte in the size of a saved session's trailer must not take the host down: the size is
// used only when the private data it claims lies inside the block. The largest that fits a
// 61-byte block is 61 - 31 = 30.
TEST (HostedKorvaneBoundary, StateTrailerClaimingMoreThanTheBlockChangesNothing)
{
    HostedKorvane host;
    ASSERT_TRUE (host.isLoaded());
    host.setPlainValue ("decay", 777.0f);
    const auto before = HostedKorvane::componentStateOf (host.hostState());

    for (const auto claimed : { (juce::uint64) 31, (juce::uint64) 62, (juce::uint64) 1 << 32, (juce::uint64) 1 << 63,
                                (juce::uint64) std::numeric_limits<juce::int64>::max(), ~(juce::uint64) 0 })
    {
        SCOPED_TRACE (juce::String (claimed).toStdString());
        host.restoreComponentState (blockEndingInTrailer (61, claimed));
        EXPECT_EQ (HostedKorvane::componentStateOf (host.hostState()), before);
    }

    EXPECT_DOUBLE_EQ (host.storedValue ("decay"), 777.0);
}

// The plug-in's own block before a damaged trailer says where its state ends, so it still restores.
TEST (HostedKorvaneBoundary, StateWithADamagedTrailerStillRestores)
{
    juce::MemoryBlock saved;

    {
        HostedKorvane source;
        ASSERT_TRUE (source.isLoaded());
        source.setPlainValue ("decay", 777.0f);
        source.setPlainValue ("tune", 7.0f);
        saved = HostedKorvane::componentStateOf (source.hostState());
    }

    ASSERT_GT (saved.getSize(), trailerBytes);

    for (const auto claimed : { (juce::uint64) saved.getSize(), (juce::uint64) std::numeric_limits<juce::int64>::max(), ~(juce::uint64) 0 })
    {
        SCOPED_TRACE (juce::String (claimed).toStdString());
        auto damaged = saved;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (claimed);
        damaged.copyFrom (&littleEndian, (int) (saved.getSize() - 8 - 15), sizeof (littleEndian));

        HostedKorvane restored;
        ASSERT_TRUE (restored.isLoaded());
        restored.restoreComponentState (damaged);
        EXPECT_DOUBLE_EQ (restored.storedValue ("decay"), 777.0);
        EXPECT_DOUBLE_EQ (restored.storedValue ("tune"), 7.0);
    }
}

// A largest block of 0 or less is refused, and the setup before it stays: blocks of the size it
// was prepared for play, with nothing written past the client's buffers (the sanitizer builds see
// any such write).
TEST (HostedKorvaneBoundary, LargestBlockOfZeroOrLessIsRefused)
{
    for (const auto largestBlock : { 0, -1, -512 })
    {
        SCOPED_TRACE (largestBlock);
        HostedKorvane host (48000.0, 512);
        ASSERT_TRUE (host.isLoaded());
        RawVst3Interfaces raw (host);
        ASSERT_NE (raw.processor, nullptr);

        raw.processor->setProcessing (false);
        raw.component->setActive (false);
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, largestBlock, 48000.0 };
        EXPECT_EQ (raw.processor->setupProcessing (setup), Steinberg::kResultFalse);
        EXPECT_EQ (raw.component->setActive (true), Steinberg::kResultOk);
        raw.processor->setProcessing (true);

        EXPECT_TRUE (isFiniteAndSounds (host.renderNote (36, 100, 0, -1, 4096)));
    }
}

// NaN or an infinite value from the host is no value: neither the controller nor the parameter
// queue of process() hands it on, so the sound and the saved state stay finite, and after the
// host sets a real value again a new note sounds.
TEST (HostedKorvaneBoundary, NonFiniteValuesFromTheHostAreIgnored)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        HostedKorvane host;
        ASSERT_TRUE (host.isLoaded());

        for (const auto& id : { "tune", "decay", "tone", "mod23_a" })
            host.parameter (id)->setValue (bad);

        // The values reach process() with the next block and the controller through the host's
        // message loop.
        const auto played = host.renderNote (36, 100, 0, 12000, 24000);
        korvane::test::deliverPostedMessages (2);

        for (int ch = 0; ch < played.getNumChannels(); ++ch)
            for (int i = 0; i < played.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (played.getSample (ch, i))) << "channel " << ch << " sample " << i;

        const auto component = HostedKorvane::componentStateOf (host.hostState());
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (component.getData()), (int) component.getSize());
        EXPECT_FALSE (text.contains ("\"nan\"") || text.contains ("inf\""));
        EXPECT_DOUBLE_EQ (host.storedValue ("tune"), 0.0);
        EXPECT_DOUBLE_EQ (host.storedValue ("decay"), 500.0);

        host.setPlainValue ("tune", 0.0f);
        EXPECT_TRUE (isFiniteAndSounds (host.renderNote (40, 100, 0, -1, 12000)));
    }
}
