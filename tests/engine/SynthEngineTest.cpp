// Tests of the synth engine alone: voice envelopes and pitch, click, and the output stage.
#include <gtest/gtest.h>

#include "SynthEngine.h"
#include "TestSignals.h"

#include <cmath>
#include <complex>
#include <vector>

using korvane::ParamSnapshot;
using korvane::SynthEngine;
using korvane::test::sine;

namespace
{
using test::pi;

/** Frequency from rising zero crossings, interpolated linearly between samples. */
double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate, size_t from = 0)
{
    // Each holds the interpolated sample time of a rising crossing, the first and the most recent;
    // the -1 start values are never read when fewer than two crossings are found.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    // The scan starts at index 1 or later because each test looks back one sample; a `from` of 0
    // would otherwise read x[-1].
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation puts the crossing at (i - 1) + x0 / (x0 - x1). For example, x0
            // = -0.25 and x1 = 0.75 give (i - 1) + 0.25.
            const auto t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);

            if (crossings == 0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    // The span from the first to the last crossing holds crossings - 1 whole periods. For example,
    // 3 crossings 200 samples apart at 48000 Hz give 2 * 48000 / 200 = 480 Hz. A signal with fewer
    // than two crossings reports 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

// Computes the RMS of the tail starting at `from`, so callers can skip a filter's settling
// transient.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (x.size() - from));
}

/** Gain of the output stage's linear filters at a frequency: the tone low-pass, whose trapezoidal
    form is the prewarped bilinear image of 1 / (s^2 + k s + 1) with k = 1 / sqrt 2, times the DC
    blocker (1 - z^-1) / (1 - 0.9995 z^-1). */
double outputStageGain (double freq, double cutoff, double sampleRate)
{
    // Ratio of the prewarped frequencies, so the analog prototype is evaluated at 1 exactly at the
    // cut-off. There omega = 1 gives 1 / |(0, k)| = sqrt 2, the +3 dB the first tone case expects.
    const auto omega = std::tan (pi * freq / sampleRate) / std::tan (pi * cutoff / sampleRate);
    const auto k = 1.0 / std::sqrt (2.0);
    const auto lowPass = 1.0 / std::abs (std::complex<double> (1.0 - omega * omega, k * omega));

    // Sets z1 to z^-1 on the unit circle at the test frequency.
    const auto z1 = std::polar (1.0, -2.0 * pi * freq / sampleRate);
    // The DC blocker's gain is 0 at 0 Hz and close to 1 at audio frequencies, because its pole
    // sits just inside its zero.
    const auto dc = std::abs ((1.0 - z1) / (1.0 - 0.9995 * z1));
    return lowPass * dc;
}

/** Engine prepared at a rate, every module off, defaults otherwise. */
struct PreparedEngine
{
    // The engine is prepared with the rate and block size before the snapshot is applied.
    explicit PreparedEngine (double rate, const ParamSnapshot& p = {})
    {
        engine.prepare (rate, blockSize);
        engine.setParameters (p);
    }

    /** Puts the voice into a held note at full level with no pitch envelope or click. */
    void holdSteadyNote (float note)
    {
        // Setting both notes equal rules out any glide. Decay with sustain 1 keeps the level
        // pinned at 1.
        engine.currentNote = engine.targetNote = note;
        engine.ampStage = SynthEngine::AmpStage::decay;
        engine.ampLevel = 1.0f;
        engine.sustainLevel = 1.0f;
        engine.pitchEnv = 0.0f;
        engine.clickEnv = 0.0f;
    }

    // Pulls numSamples samples straight from the voice, skipping the post chain.
    std::vector<float> renderVoice (int numSamples)
    {
        std::vector<float> out ((size_t) numSamples);

        for (auto& s : out)
            s = engine.renderVoiceSample();

        return out;
    }

    /** Runs a signal through the chain and output stage in blocks, in place. */
    void runPostChain (std::vector<float>& x)
    {
        // The final block is the remainder; for example, 1000 samples go through as 512 and then
        // 488.
        for (size_t start = 0; start < x.size(); start += blockSize)
            engine.processPostChain (x.data() + start, (int) std::min<size_t> (blockSize, x.size() - start));
    }

    static constexpr int blockSize = 512;
    SynthEngine engine;
};

} // namespace

TEST (SynthEngine, AttackReachesFullLevelAfterAttackTime)
{
    // expectedSamples is rate * attack / 1000; for example, 48000 * 2 ms = 96.
    struct Case { double rate; float attackMs; double expectedSamples; };
    const Case cases[] = {
        { 48000.0, 2.0f, 96.0 },
        { 44100.0, 10.0f, 441.0 },
        { 96000.0, 50.0f, 4800.0 },
        { 48000.0, 0.01f, 2.4 }, // below the 0.05 ms minimum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, attack " << c.attackMs << " ms");
        ParamSnapshot p;
        p.attack = c.attackMs;
        p.sustain = 0.5f;
        PreparedEngine e (c.rate, p);
        // Starts the attack by hand from the level that prepare leaves.
        e.engine.ampStage = SynthEngine::AmpStage::attack;

        int samples = 0;
        float previous = 0.0f;

        // The sample cap ends the loop even if the stage never leaves attack.
        while (e.engine.ampStage == SynthEngine::AmpStage::attack && samples < 100000)
        {
            previous = e.engine.ampLevel;
            e.engine.renderVoiceSample();
            ++samples;
        }

        // Together these checks mean the level first reaches exactly 1 on the last counted sample,
        // and the stage then hands over to decay.
        EXPECT_NEAR ((double) samples, std::ceil (c.expectedSamples), 1.0);
        EXPECT_EQ (e.engine.ampLevel, 1.0f);
        EXPECT_LT (previous, 1.0f);
        EXPECT_EQ (e.engine.ampStage, SynthEngine::AmpStage::decay);
    }
}

TEST (SynthEngine, DecayAndReleaseFallSixtyDecibelsOverTheirTime)
{
    struct Case { SynthEngine::AmpStage stage; float timeMs; float startLevel; };
    const Case cases[] = {
        { SynthEngine::AmpStage::decay, 100.0f, 1.0f },
        { SynthEngine::AmpStage::release, 200.0f, 0.5f },
        { SynthEngine::AmpStage::release, 0.01f, 1.0f }, // below the minimum: 0.05 ms
    };
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "stage " << (int) c.stage << ", " << c.timeMs << " ms");
        ParamSnapshot p;
        p.decay = p.release = c.timeMs;
        p.sustain = 0.0f;
        PreparedEngine e (rate, p);
        e.engine.ampStage = c.stage;
        e.engine.ampLevel = c.startLevel;

        // Times below 0.05 ms are clamped. For example, 100 ms at 48000 Hz is 4800 samples, so
        // idleAt = 4800 * log (1e4) / log (1e3) = 6400.
        const auto timeSamples = std::max (0.05, (double) c.timeMs) * 0.001 * rate;
        // Falling to 1/1000 over the time, it goes idle once below 0.0001.
        const auto idleAt = timeSamples * std::log (c.startLevel / 1.0e-4) / std::log (1000.0);

        int samples = 0;
        float levelAfterTime = -1.0f;

        while (e.engine.ampStage != SynthEngine::AmpStage::idle && samples < 1000000)
        {
            e.engine.renderVoiceSample();
            ++samples;

            // Records the level at the sample nearest the nominal time.
            if (samples == (int) std::lround (timeSamples))
                levelAfterTime = e.engine.ampLevel;
        }

        // Checked only for times of at least 100 samples; the clamped case lasts 2.4 samples,
        // where rounding to whole samples dominates.
        if (timeSamples >= 100.0)
        {
            EXPECT_NEAR (levelAfterTime, c.startLevel * 0.001, c.startLevel * 0.001 * 0.01);
        }

        EXPECT_NEAR ((double) samples, idleAt, 1.5);
        EXPECT_EQ (e.engine.ampLevel, 0.0f);
    }
}

TEST (SynthEngine, SustainLevelHoldsWhileNoteIsHeld)
{
    // A 20 ms decay has long reached the 0.4 sustain after one second, and the stage stays at
    // decay while the note is held.
    ParamSnapshot p;
    p.decay = 20.0f;
    p.sustain = 0.4f;
    PreparedEngine e (48000.0, p);
    e.engine.ampStage = SynthEngine::AmpStage::decay;
    e.engine.ampLevel = 1.0f;

    e.renderVoice (48000);

    EXPECT_EQ (e.engine.ampStage, SynthEngine::AmpStage::decay);
    EXPECT_NEAR (e.engine.ampLevel, 0.4f, 1.0e-5f);
}

TEST (SynthEngine, PitchFollowsNoteTuneFineAndBend)
{
    // expectedHz = 440 * 2^((note + tune + fine / 100 + bend - 69) / 12). For example, 45 + 12 =
    // 57 is an octave under 69, giving 220 Hz.
    struct Case { double rate; float note; float tune; float fine; float bend; double expectedHz; };
    const Case cases[] = {
        { 48000.0, 69.0f, 0.0f, 0.0f, 0.0f, 440.0 },
        { 44100.0, 45.0f, 12.0f, 0.0f, 0.0f, 220.0 },
        { 48000.0, 69.0f, 0.0f, -50.0f, 0.0f, 440.0 * std::pow (2.0, -0.5 / 12.0) },
        { 96000.0, 36.0f, -5.0f, 30.0f, -2.0f, 440.0 * std::pow (2.0, (36.0 - 5.0 + 0.3 - 2.0 - 69.0) / 12.0) },
        { 48000.0, 60.0f, 0.0f, 0.0f, 1.99976f, 440.0 * std::pow (2.0, (60.0 + 1.99976 - 69.0) / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "expected " << c.expectedHz << " Hz");
        ParamSnapshot p;
        p.tune = c.tune;
        p.fine = c.fine;
        PreparedEngine e (c.rate, p);
        e.holdSteadyNote (c.note);
        e.engine.pitchBend = c.bend;

        // One second of audio gives hundreds of periods, even for the lowest case.
        const auto out = e.renderVoice ((int) c.rate);
        // The float phase accumulator alone leaves errors of a few parts in 1e5 at low increments.
        EXPECT_NEAR (zeroCrossingFrequency (out, c.rate), c.expectedHz, c.expectedHz * 5.0e-5);
    }
}

TEST (SynthEngine, IncrementIsHeldAtJustBelowHalfTheRate)
{
    PreparedEngine e (44100.0);
    e.holdSteadyNote (127.0f);
    // The requested frequency lies far above Nyquist, so the test sees only the clamp.
    e.engine.params.tune = 48.0f; // about 50 kHz: far above the rate's Nyquist limit

    for (int i = 0; i < 100; ++i)
    {
        const auto before = e.engine.phase;
        e.engine.renderVoiceSample();
        // Adding 1 on a wrap recovers the true advance. For example, 0.8 to 0.29 gives 0.29 - 0.8
        // + 1 = 0.49.
        const auto advance = e.engine.phase - before + (e.engine.phase < before ? 1.0f : 0.0f);
        ASSERT_NEAR (advance, 0.49f, 1.0e-6f);
    }
}

TEST (SynthEngine, PitchEnvelopeStartsAboveNoteAndFallsWithItsTimeConstant)
{
    struct Case { float pitchTimeMs; float effectiveMs; };
    // A 0.1 ms pitch time acts as 0.5 ms.
    const Case cases[] = { { 60.0f, 60.0f }, { 0.1f, 0.5f } };
    constexpr double rate = 48000.0;
    constexpr float note = 40.0f;
    constexpr float amount = 24.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pitch time " << c.pitchTimeMs << " ms");
        ParamSnapshot p;
        p.pitchTime = c.pitchTimeMs;
        PreparedEngine e (rate, p);
        e.holdSteadyNote (note);
        e.engine.pitchEnv = amount;

        // tau in samples; for example, 60 ms at 48000 Hz is 2880.
        const auto tau = (double) c.effectiveMs * 0.001 * rate;
        // At 0, tau and 3 tau the pitch should sit 24, 24 / e ≈ 8.83 and 24 / e^3 ≈ 1.19 semitones
        // above the note.
        const int checkpoints[] = { 0, (int) std::lround (tau), (int) std::lround (3.0 * tau) };

        // n counts rendered samples and k the next checkpoint; the loop ends once all three have
        // been checked.
        for (int n = 0, k = 0; k < 3; ++n)
        {
            const auto before = e.engine.phase;
            e.engine.renderVoiceSample();

            if (n == checkpoints[k])
            {
                const auto advance = (double) (e.engine.phase - before + (e.engine.phase < before ? 1.0f : 0.0f));
                // The per-sample advance times the rate is the frequency in Hz, and 12 log2 (f /
                // 440) + 69 turns it back into a note number.
                const auto semitonesAboveNote = 12.0 * std::log2 (advance * rate / 440.0) + 69.0 - note;
                const auto expected = amount * std::exp (-(double) n / tau);
                EXPECT_NEAR (semitonesAboveNote, expected, 0.01) << "at sample " << n;
                ++k;
            }
        }
    }
}

TEST (SynthEngine, GlideJumpsBelowHalfMillisecondAndIsExponentialAbove)
{
    struct Case { float glideMs; };
    const Case cases[] = { { 0.0f }, { 0.4f }, { 10.0f }, { 100.0f } };
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "glide " << c.glideMs << " ms");
        ParamSnapshot p;
        p.glide = c.glideMs;
        PreparedEngine e (rate, p);
        e.holdSteadyNote (48.0f);
        e.engine.targetNote = 60.0f;

        // With a glide below 0.5 ms, one sample is enough to land on the target.
        e.engine.renderVoiceSample();

        if (c.glideMs < 0.5f)
        {
            EXPECT_EQ (e.engine.currentNote, 60.0f);
            continue;
        }

        const auto tau = (double) c.glideMs * 0.001 * rate;
        // Brings the total to round (tau) samples. For 10 ms that is 480 samples, where the note
        // should be 60 - 12 / e ≈ 55.59.
        e.renderVoice ((int) std::lround (tau) - 1);
        EXPECT_NEAR (e.engine.currentNote, 60.0 - 12.0 * std::exp (-std::lround (tau) / tau), 0.01);
    }
}

TEST (SynthEngine, ClickSoundsOutItsEnvelopeWithoutAmplitudeEnvelope)
{
    constexpr double rate = 48000.0;
    PreparedEngine e (rate);
    // The click sounds by itself: the amplitude envelope stays idle.
    e.engine.clickEnv = 0.2f;
    ASSERT_EQ (e.engine.ampStage, SynthEngine::AmpStage::idle);

    const auto out = e.renderVoice (4000);

    // Differentiated noise in [-1, 1) never exceeds twice the envelope times 0.8.
    float peak = 0.0f;
    for (auto s : out)
        peak = std::max (peak, std::abs (s));

    EXPECT_GT (peak, 0.05f);
    // The bound is 2 * 0.2 * 0.8 = 0.32.
    EXPECT_LE (peak, 2.0f * 0.2f * 0.8f);

    // 6 ms time constant: one window of 6 ms has e times the RMS of the next.
    const auto windowSize = (size_t) (0.006 * rate);
    // Two back-to-back windows of 288 samples each.
    const std::vector<float> first (out.begin(), out.begin() + (long) windowSize);
    const std::vector<float> second (out.begin() + (long) windowSize, out.begin() + (long) (2 * windowSize));
    EXPECT_NEAR (rms (first, 0) / rms (second, 0), std::exp (1.0), 0.4);

    // It stops once the envelope falls to 0.0001.
    const auto lastSound = std::log (0.2 / 1.0e-4) * 0.006 * rate;
    size_t lastNonZero = 0;

    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f)
            lastNonZero = i;

    EXPECT_NEAR ((double) lastNonZero, lastSound, 2.0);
}

TEST (SynthEngine, ToneLowPassMatchesItsPrototypeAndLimits)
{
    // effectiveHz is the cut-off the engine should actually use: tone settings below 20 Hz act as
    // 20 Hz, and settings above 0.49 of the rate act as 0.49 of the rate.
    struct Case { double rate; float tone; double effectiveHz; double testHz; };
    const Case cases[] = {
        { 48000.0, 1000.0f, 1000.0, 1000.0 }, // +3 dB at the cut-off
        { 48000.0, 1000.0f, 1000.0, 3000.0 },
        { 44100.0, 5.0f, 20.0, 40.0 },        // below 20 Hz acts as 20 Hz
        { 44100.0, 22050.0f, 0.49 * 44100.0, 2000.0 },
        { 96000.0, 1.0e6f, 0.49 * 96000.0, 5000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, tone " << c.tone << ", at " << c.testHz << " Hz");
        ParamSnapshot p;
        p.tone = c.tone;
        PreparedEngine e (c.rate, p);

        constexpr float amplitude = 0.2f;
        auto x = sine (c.testHz, c.rate, (int) c.rate, amplitude);
        e.runPostChain (x);

        // Measuring only the second half skips the transient, and for a sine, RMS times sqrt 2 is
        // the peak.
        const auto measured = rms (x, x.size() / 2) * std::sqrt (2.0);
        const auto expected = amplitude * outputStageGain (c.testHz, c.effectiveHz, c.rate);
        EXPECT_NEAR (measured, expected, expected * 0.003);
    }
}

TEST (SynthEngine, SoftKneeKeepsOutputWithinOneBeforeTheLevel)
{
    struct Case { float inputAmplitude; float levelDb; double maxOut; double minPeak; };
    // The peak may exceed 1 by at most this much, and plus6 is 10^(0.3) ≈ 1.995.
    const auto knee = 1.000000024;
    const auto plus6 = std::pow (10.0, 6.0 * 0.05);
    const Case cases[] = {
        { 4.0f, 0.0f, knee, 0.999 },
        { 4.0f, 6.0f, knee * plus6, 0.999 * plus6 },
        { 4.0f, -12.0f, knee * std::pow (10.0, -0.6), 0.999 * std::pow (10.0, -0.6) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "input " << c.inputAmplitude << ", level " << c.levelDb << " dB");
        ParamSnapshot p;
        p.level = c.levelDb;
        p.tone = 18000.0f;
        PreparedEngine e (48000.0, p);

        // An input of 4 drives the output far past the knee in every case.
        auto x = sine (150.0, 48000.0, 48000, c.inputAmplitude);
        e.runPostChain (x);

        double peak = 0.0;
        // The first 0.1 s is skipped so the 10 ms level ramp and the filters have settled.
        for (size_t i = 4800; i < x.size(); ++i)
            peak = std::max (peak, (double) std::abs (x[i]));

        // The peak must be held under the bound scaled by the level, yet still come within 0.1 %
        // of it.
        EXPECT_LE (peak, c.maxOut * (1.0 + 1.0e-6));
        EXPECT_GE (peak, c.minPeak);
    }
}

TEST (SynthEngine, SamplesInsideTheKneePassUnchanged)
{
    // A sine whose output peaks at 0.85 comes out with the linear filters' gain alone.
    constexpr double rate = 48000.0;
    ParamSnapshot p;
    p.tone = 18000.0f;
    PreparedEngine e (rate, p);

    const auto gain = outputStageGain (200.0, 18000.0, rate);
    // Pre-dividing by the linear gain makes the unclipped output peak at exactly 0.85, which lies
    // inside the knee.
    const auto amplitude = (float) (0.85 / gain);
    auto x = sine (200.0, rate, 48000, amplitude);
    e.runPostChain (x);

    EXPECT_NEAR (rms (x, 24000) * std::sqrt (2.0), 0.85, 0.85 * 0.002);
}

TEST (SynthEngine, LevelChangeRampsLinearlyOverTenMilliseconds)
{
    struct Case { double rate; float levelDb; int rampSamples; };
    const Case cases[] = { { 48000.0, -6.0f, 480 }, { 44100.0, 6.0f, 441 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz to " << c.levelDb << " dB");
        // Both engines see the same input and filters, so y / x isolates the level gain.
        PreparedEngine reference (c.rate);
        PreparedEngine ramped (c.rate);
        ParamSnapshot p;
        p.level = c.levelDb;
        ramped.engine.setParameters (p);

        auto x = sine (300.0, c.rate, c.rampSamples * 2, 0.3);
        auto y = x;
        reference.runPostChain (x);
        ramped.runPostChain (y);

        const auto target = std::pow (10.0, c.levelDb / 20.0);

        for (int k = 0; k < c.rampSamples * 2; ++k)
        {
            // Near zero crossings the ratio is dominated by rounding, so those samples are
            // skipped.
            if (std::abs (x[(size_t) k]) < 0.01f)
                continue;

            // The gain should move linearly, reaching the target after rampSamples samples. For
            // example, -6 dB at 48000 Hz gives 1 + (0.501 - 1) * 240 / 480 ≈ 0.75 at k = 239.
            const auto expected = 1.0 + (target - 1.0) * std::min (k + 1, c.rampSamples) / c.rampSamples;
            ASSERT_NEAR (y[(size_t) k] / x[(size_t) k], expected, 1.0e-4) << "sample " << k;
        }
    }
}

TEST (SynthEngine, ToneChangeRampsOverTwentyMilliseconds)
{
    struct Case { double rate; int rampSamples; };
    const Case cases[] = { { 44100.0, 882 }, { 48000.0, 960 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        PreparedEngine e (c.rate);
        ParamSnapshot p;
        p.tone = 1000.0f;
        e.engine.setParameters (p);

        // 20 ms is 882 samples at 44100 Hz; after 881 samples the smoother must not have arrived
        // yet, and the next sample must land it exactly.
        std::vector<float> x ((size_t) c.rampSamples - 1, 0.0f);
        e.runPostChain (x);
        EXPECT_NE (e.engine.toneSmoother.getCurrentValue(), 1000.0f);

        std::vector<float> one (1, 0.0f);
        e.runPostChain (one);
        EXPECT_EQ (e.engine.toneSmoother.getCurrentValue(), 1000.0f);
    }
}

TEST (SynthEngine, LevelAtMinusHundredDecibelsOrBelowIsSilence)
{
    struct Case { float levelDb; bool silent; };
    const Case cases[] = { { -100.0f, true }, { -140.0f, true }, { -99.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levelDb);
        ParamSnapshot p;
        p.level = c.levelDb;
        // Preparing at the defaults first makes the level ramp from 0 dB, so the first 480 samples
        // (10 ms) are skipped.
        PreparedEngine e (48000.0);
        e.engine.setParameters (p);

        auto x = sine (300.0, 48000.0, 4800, 0.5);
        e.runPostChain (x);

        double peakAfterRamp = 0.0;
        for (size_t i = 480; i < x.size(); ++i)
            peakAfterRamp = std::max (peakAfterRamp, (double) std::abs (x[i]));

        const auto expectedPeak = c.silent ? 0.0 : 0.5 * std::pow (10.0, c.levelDb / 20.0);
        // In the silent cases the tolerance is 0, so the output must be exactly zero.
        EXPECT_NEAR (peakAfterRamp, expectedPeak, expectedPeak * 0.05);
    }
}

TEST (SynthEngine, DcBlockerRemovesConstantInput)
{
    constexpr double rate = 48000.0;
    PreparedEngine e (rate);
    // A constant 0.5 is a step for the DC blocker.
    std::vector<float> x (40000, 0.5f);
    e.runPostChain (x);

    // Pole 0.9995: the step decays as 0.9995^n (the filters before it settle within a few samples).
    EXPECT_NEAR (x[2000], 0.5 * std::pow (0.9995, 2000.0), 0.5 * 0.02);
    // After 40000 samples, 0.9995^40000 leaves far less than 1e-4.
    EXPECT_LT (std::abs (x.back()), 1.0e-4f);
}

TEST (SynthEngine, RunsBeforePrepareWithoutLatency)
{
    // No prepare is called, so there is no oversampler.
    SynthEngine engine;
    engine.setParameters ({});
    ASSERT_EQ (engine.oversampler, nullptr);

    std::vector<float> x (64, 0.0f);
    x[0] = 0.5f;
    // The impulse at index 0 must already answer at index 0.
    engine.processPostChain (x.data(), (int) x.size());

    // Without the oversampler the impulse answers at once.
    EXPECT_GT (std::abs (x[0]), 0.01f);
    EXPECT_EQ (engine.getOversamplerLatency(), 0.0f);
}

TEST (SynthEngine, ResetReleasesASoundingNoteAndClearsVoiceState)
{
    PreparedEngine e (48000.0);
    e.holdSteadyNote (50.0f);
    e.engine.ampLevel = 0.7f;
    e.engine.clickEnv = 0.3f;
    e.engine.phase = 0.25f;

    // Reset is expected to keep the level and move to release, so a sounding note fades instead of
    // cutting off. Phase and click are cleared, and both notes return to 60.
    e.engine.reset();

    EXPECT_EQ (e.engine.ampStage, SynthEngine::AmpStage::release);
    EXPECT_EQ (e.engine.ampLevel, 0.7f);
    EXPECT_EQ (e.engine.phase, 0.0f);
    EXPECT_EQ (e.engine.clickEnv, 0.0f);
    EXPECT_EQ (e.engine.currentNote, 60.0f);
    EXPECT_EQ (e.engine.targetNote, 60.0f);
}
