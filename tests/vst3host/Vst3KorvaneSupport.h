// What the tests that host the built Korvane on the VST3 interfaces share: the loaded module,
// instances, waiting with a deadline, running a case that may crash in a child process, reading
// a saved state, and the values a factory program must give, worked out from its definition.
#pragma once

#include "Vst3TestHost.h"

#include "FactoryPresets.h"
#include "PLKorvaneAudioProcessor.h"
#include <StubProcessor.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvane::vst3test
{
using namespace korvane::vst3host;
using namespace std::chrono_literals;

constexpr double testSampleRate = 48000.0;
constexpr int testBlockSize = 512;

/** The built bundle's module, loaded once for the process and kept until it ends: the suite tests
    instances, not unloading. */
inline Vst3Module& korvaneModule()
{
    static auto* module = new Vst3Module (KORVANE_VST3_BINARY);
    return *module;
}

/** A new instance, created, initialised and connected; prepared and processing when asked. */
inline std::unique_ptr<Vst3TestHost> makeKorvane (bool activated = true)
{
    auto instance = std::make_unique<Vst3TestHost> (korvaneModule());

    if (activated && instance->isLoaded())
    {
        instance->setupProcessing (testSampleRate, testBlockSize);
        instance->activate();
    }

    return instance;
}

/** Every test here needs the module; a fixture that says why when it did not load. */
class Vst3KorvaneTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (korvaneModule().isLoaded()) << korvaneModule().error(); }
};

/** Polls until the condition holds or the deadline passes; whether it holds. */
template <typename Condition>
bool waitUntil (Condition condition, std::chrono::milliseconds deadline = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + deadline;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (1ms);
    }

    return true;
}

/** Watches the condition through a window and fails at the first moment it breaks. A late
    overwrite (work the plug-in queued for its own message thread) shows only to a host that
    keeps looking, so these tests look for as long as the fault took to appear. */
template <typename Condition>
bool holdsThroughout (std::chrono::milliseconds window, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + window;

    do
    {
        if (! condition())
            return false;

        std::this_thread::sleep_for (1ms);
    } while (std::chrono::steady_clock::now() < end);

    return condition();
}

/** Runs a case that may take the process down in a child process of its own, so a crash fails
    this case alone; the body returns what went wrong (empty when nothing did), and the child's
    output, a sanitizer's report included, is shown with the failure. */
template <typename Body>
void expectCleanRunInChildProcess (Body body)
{
#if GTEST_HAS_DEATH_TEST
    // The plug-in runs threads of its own: the child starts afresh rather than as a fork.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const std::string problems = body();
            std::fputs (problems.c_str(), stderr);
            std::fflush (stderr);
            std::_Exit (problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
#else
    const std::string problems = body();
    EXPECT_TRUE (problems.empty()) << problems;
#endif
}

/** Adds a line to a child's list of problems when a check fails. */
inline void noteUnless (bool holds, std::string& problems, const std::string& what)
{
    if (! holds)
        problems += what + "\n";
}

/** The plug-in's own block inside a component state, as XML; nullptr when it holds none. */
inline std::unique_ptr<juce::XmlElement> pluginStateXml (const std::vector<char>& state)
{
    if (state.empty())
        return {};

    return juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
}

/** The program index a saved state names ("presetIndex"); -1 without one. */
inline int presetIndexIn (const std::vector<char>& state)
{
    const auto xml = pluginStateXml (state);
    return xml != nullptr ? xml->getIntAttribute ("presetIndex", -1) : -1;
}

/** A parameter's plain value in a saved state; NaN when the state has none. */
inline double plainValueIn (const std::vector<char>& state, const juce::String& paramId)
{
    if (const auto xml = pluginStateXml (state))
        if (auto* param = xml->getChildByAttribute ("id", paramId))
            if (param->hasAttribute ("value"))
                return param->getDoubleAttribute ("value");

    return std::nan ("");
}

/** The plug-in's parameters as its own layout defines them (IDs, titles, ranges), outside the
    plug-in: what the tests convert plain values with. */
class KorvaneParameterRanges
{
public:
    KorvaneParameterRanges() : stub (PLKorvaneAudioProcessor::createParameterLayout()) {}

    const juce::RangedAudioParameter* byId (const juce::String& paramId) const { return stub.apvts.getParameter (paramId); }

    const juce::RangedAudioParameter* byTitle (const std::string& title) const
    {
        for (auto* p : stub.getParameters())
            if (p->getName (128).toStdString() == title)
                return dynamic_cast<juce::RangedAudioParameter*> (p);

        return nullptr;
    }

    /** A plain value as the host reads it: snapped to the parameter's steps, normalised. */
    double normalised (const juce::String& paramId, double plainValue) const
    {
        const auto* p = byId (paramId);
        return p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue ((float) plainValue));
    }

    /** The plain value of every parameter after the factory program: its default, then the
        program's own values in their order. */
    std::map<juce::String, double> programPlainValues (int programIndex) const
    {
        std::map<juce::String, double> values;

        for (auto* p : stub.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getDefaultValue());

        for (const auto& [paramId, plain] : getFactoryPresets()[(size_t) programIndex].values)
            values[paramId] = byId (paramId)->getNormalisableRange().snapToLegalValue (plain);

        return values;
    }

    /** The normalised value of every parameter after the factory program, by the title a host
        sees. */
    std::map<std::string, double> programValuesByTitle (int programIndex) const
    {
        std::map<std::string, double> byTitleValues;

        for (const auto& [paramId, plain] : programPlainValues (programIndex))
            byTitleValues[byId (paramId)->getName (128).toStdString()] = normalised (paramId, plain);

        return byTitleValues;
    }

    /** The normalised value of every parameter in a saved state, by title (its default where the
        state has no value). */
    std::map<std::string, double> stateValuesByTitle (const std::vector<char>& state) const
    {
        std::map<std::string, double> byTitleValues;

        for (auto* p : stub.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto plain = plainValueIn (state, ranged->getParameterID());
            byTitleValues[ranged->getName (128).toStdString()] = std::isnan (plain) ? ranged->getDefaultValue()
                                                                                    : normalised (ranged->getParameterID(), plain);
        }

        return byTitleValues;
    }

private:
    korvane::test::StubProcessor stub;
};

/** The titles of the own parameters whose controller value differs from the expected one by
    more than float rounding; empty when all agree and every expected title is there. */
inline std::vector<std::string> parametersDiffering (const Vst3TestHost& instance, const std::map<std::string, double>& expected)
{
    std::vector<std::string> differing;
    size_t seen = 0;

    for (const auto& p : instance.ownParameters())
    {
        const auto found = expected.find (p.title);

        if (found == expected.end())
            continue;

        ++seen;

        if (! (std::abs (instance.value (p.id) - found->second) <= 1.0e-6))
            differing.push_back (p.title);
    }

    if (seen != expected.size())
        differing.push_back ("(" + std::to_string (expected.size() - seen) + " parameters missing)");

    return differing;
}

/** The same check on a saved state's plain values. */
inline std::vector<std::string> stateValuesDiffering (const KorvaneParameterRanges& ranges, const std::vector<char>& state,
                                                      const std::map<std::string, double>& expected)
{
    std::vector<std::string> differing;

    for (const auto& [title, value] : ranges.stateValuesByTitle (state))
        if (const auto found = expected.find (title); found == expected.end() || ! (std::abs (value - found->second) <= 1.0e-6))
            differing.push_back (title);

    return differing;
}

inline std::string joined (const std::vector<std::string>& names)
{
    std::string text;

    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;

    return text;
}

inline bool allFinite (const std::vector<float>& samples)
{
    for (auto s : samples)
        if (! std::isfinite (s))
            return false;

    return true;
}

inline float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (auto s : samples)
        peak = std::max (peak, std::abs (s));

    return peak;
}
} // namespace korvane::vst3test
