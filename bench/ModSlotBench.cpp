// Cost of the module slots per oversampled sample: each kind alone, and all 40 slots in series.
#include <benchmark/benchmark.h>

#include "ModSlot.h"
#include "ModSlotInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace korvane;

namespace
{
// Four times a 48 kHz host rate, as the chain runs.
constexpr double slotRate = 192000.0;
constexpr int blockLength = 4096;

/** A kick-like test signal: a decaying 55 Hz sine with a little noise, repeated every block. */
const std::vector<float>& testSignal()
{
    static const std::vector<float> signal = [] {
        std::vector<float> v (blockLength);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        for (int n = 0; n < blockLength; ++n)
            v[(size_t) n] = 0.8f * (float) (std::exp (-n / 2000.0) * std::sin (2.0 * 3.141592653589793 * 55.0 * n / slotRate)) + noise (rng);
        return v;
    }();
    return signal;
}

std::unique_ptr<ModSlot> makeSlot (const ModSlotInfo& info)
{
    auto slot = std::make_unique<ModSlot>();
    slot->kind = info.kind;
    slot->prepare (slotRate);
    slot->smootherA.setCurrentAndTargetValue (info.defaultA);
    slot->smootherB.setCurrentAndTargetValue (info.defaultB);
    slot->on = true;
    return slot;
}

/** When ramping, knob a alternates between two targets every block, so the slot spends almost
    every sample on a moving knob (the worst case for the filter kinds, which redesign then). */
void retarget (ModSlot& slot, const ModSlotInfo& info, bool ramping, int64_t block)
{
    if (ramping)
        slot.smootherA.setTargetValue ((block % 2) == 0 ? info.defaultA * 0.5f + 0.1f : info.defaultA);
}

void setPerSampleCounter (benchmark::State& state, int64_t samplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    // Seconds per oversampled sample (shown with an SI prefix, e.g. 6.1n for 6.1 ns).
    state.counters["perSample"] = benchmark::Counter ((double) samplesPerIteration,
                                                      benchmark::Counter::kIsIterationInvariantRate
                                                          | benchmark::Counter::kInvert);
}

void modSlotKind (benchmark::State& state)
{
    const auto& info = modSlotInfos[state.range (0)];
    const bool ramping = state.range (1) != 0;
    auto slot = makeSlot (info);
    const auto& input = testSignal();
    int64_t block = 0;

    for (auto _ : state)
    {
        retarget (*slot, info, ramping, block++);
        float sum = 0.0f;
        for (auto x : input)
            sum += slot->processSample (x);
        benchmark::DoNotOptimize (sum);
    }

    state.SetLabel (info.name);
    setPerSampleCounter (state, blockLength);
}

void modSlotKindByBlock (benchmark::State& state)
{
    const auto& info = modSlotInfos[state.range (0)];
    const bool ramping = state.range (1) != 0;
    auto slot = makeSlot (info);
    const auto& input = testSignal();
    std::vector<float> buffer (input.size());
    int64_t block = 0;

    for (auto _ : state)
    {
        retarget (*slot, info, ramping, block++);
        buffer = input;
        slot->processBlock (buffer.data(), (int) buffer.size());
        benchmark::DoNotOptimize (buffer.data());
    }

    state.SetLabel (info.name);
    setPerSampleCounter (state, blockLength);
}

using SlotChain = std::array<std::unique_ptr<ModSlot>, numModSlots>;

/** All 40 slots in their row order, each at its default knobs. */
SlotChain makeChain()
{
    SlotChain slots;
    for (int i = 0; i < numModSlots; ++i)
        slots[(size_t) i] = makeSlot (modSlotInfos[i]);
    return slots;
}

void retargetChain (SlotChain& slots, bool ramping, int64_t block)
{
    for (int i = 0; i < numModSlots; ++i)
        retarget (*slots[(size_t) i], modSlotInfos[i], ramping, block);
}

/** Runs the block through the chain sample by sample; returns the sum of the outputs. */
float runSampleBySample (SlotChain& slots, const std::vector<float>& input)
{
    float sum = 0.0f;
    for (auto x : input)
    {
        // The chain's gain can build up over 40 modules; the limiter at its end keeps it sane.
        for (auto& slot : slots)
            x = slot->processSample (x);
        sum += x;
    }
    return sum;
}

void allSlotsInSeries (benchmark::State& state)
{
    const bool ramping = state.range (0) != 0;
    auto slots = makeChain();
    const auto& input = testSignal();
    int64_t block = 0;

    for (auto _ : state)
    {
        retargetChain (slots, ramping, block++);
        benchmark::DoNotOptimize (runSampleBySample (slots, input));
    }

    setPerSampleCounter (state, blockLength);
}

/** The same chain run slot by slot over the block instead of sample by sample: the same output. */
void allSlotsInSeriesByBlock (benchmark::State& state)
{
    const bool ramping = state.range (0) != 0;
    auto slots = makeChain();
    const auto& input = testSignal();
    std::vector<float> buffer (input.size());
    int64_t block = 0;

    for (auto _ : state)
    {
        retargetChain (slots, ramping, block++);
        buffer = input;
        for (auto& slot : slots)
            slot->processBlock (buffer.data(), (int) buffer.size());
        benchmark::DoNotOptimize (buffer.data());
    }

    setPerSampleCounter (state, blockLength);
}

void allSlotsOff (benchmark::State& state)
{
    auto slots = makeChain();
    for (auto& slot : slots)
        slot->on = false;

    const auto& input = testSignal();

    for (auto _ : state)
        benchmark::DoNotOptimize (runSampleBySample (slots, input));

    setPerSampleCounter (state, blockLength);
}
} // namespace

// Arguments: slot row 0 to 39, knobs steady (0) or ramping (1).
BENCHMARK (modSlotKind)->ArgsProduct ({ benchmark::CreateDenseRange (0, numModSlots - 1, 1), { 0, 1 } });
BENCHMARK (modSlotKindByBlock)->ArgsProduct ({ benchmark::CreateDenseRange (0, numModSlots - 1, 1), { 0, 1 } });
BENCHMARK (allSlotsInSeries)->Arg (0)->Arg (1);
BENCHMARK (allSlotsInSeriesByBlock)->Arg (0)->Arg (1);
BENCHMARK (allSlotsOff);
