// The slot's costliest unit kinds against their formulas written out plainly, bit for bit.
#include <gtest/gtest.h>

#include "ModKind.h"
#include "ModSlot.h"
#include "dsp/BiquadCoeffs.h"
#include "dsp/BiquadDesign.h"
#include "dsp/OptoCompressor.h"
#include "PlainUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace korvane;
using korvane::test::PlainBandpass;
using korvane::test::PlainExciterStage;

namespace
{
// The raw float bits, so matches are exact: -0 and +0 differ, and any change in the last bit
// counts.
uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// Subnormals and both signed zeros become +0.0, applied after each smoother step.
double flush (double v) { return std::fpclassify (v) == FP_SUBNORMAL || v == 0.0 ? 0.0 : v; }

/** The opto compressor, every step every sample, with the two channels run separately. */
struct PlainOpto
{
    double rate;
    double thresholdControl = 0, makeupControl = 30;
    BiquadDesign shelf { 0, 0.0, 0.707 }, peak { 0, 0.0, 0.707 }, highPass { 0, 0.0, 0.707 };
    double shelfS[2] {}, peakS[2] {}, highPassS[2] {};
    PlainBandpass colourL, colourR;
    // These start values serve only the first sample; both coefficients are computed again at the
    // end of every call.
    double attackCoef = 0.97933, releaseCoef = 0.99791, envelope = 0, ratio = 20, threshold = 0;
    double kneeWidth = 0, kneeLow = 0, kneeHigh = 0, thresholdSmoothed = 0, makeupSmoothed = 0, mixSmoothed = 0;
    // The offset flips sign each sample; lastRatio starts at 20, so the first call sees r = 2 as a
    // change and sets the knee.
    double lastWetL = 0, lastWetR = 0, offset = 1e-15, lastRatio = 20;

    explicit PlainOpto (double r) : rate (r) {}

    // Transposed direct form II with two state values; the result is rounded to float, so the side
    // chain keeps float-precision samples between its filters.
    static double sideBiquadStep (const BiquadDesign& d, double* s, double v)
    {
        const double out = d.b0 * v + s[0];
        s[0] = d.b1 * v + s[1] - d.a1 * out;
        s[1] = d.b2 * v - d.a2 * out;
        return (double) (float) out;
    }

    // The knee is 5 percent of the threshold's magnitude, centred on it (the threshold is not
    // positive here): a threshold of -20 dB gives width 1 and a knee from -20.5 to -19.5 dB.
    void knee()
    {
        kneeWidth = -0.05 * threshold;
        kneeLow = threshold - kneeWidth / 2;
        kneeHigh = threshold + kneeWidth / 2;
    }

    float process (float in)
    {
        float outR = 0.0f;
        return process (in, in, outR);
    }

    float process (float in, float inR, float& outR)
    {
        // The threshold target is -0.5 times the control, so a control of 40 gives -20 dB; the
        // ratio is fixed at 2 and the mix target at 1.
        const double thresholdTarget = -0.5 * thresholdControl, mixTarget = 100.0 / 100.0, r = 2.0;

        // Frequencies are given as fractions of the rate: the high-pass at 70 Hz, the peak at 50
        // Hz with 0 dB gain, and the shelf at 5 kHz with +6 dB. All are redesigned every sample.
        highPass.type = 1; highPass.frequency = (20.0 + 50.0) / rate; highPass.q = 0.707; highPass.gainDb = 0;
        highPass.updateCoefficients();
        peak.type = 4; peak.frequency = 0.5 * 100.0 / rate; peak.q = 0.707; peak.gainDb = 0;
        peak.updateCoefficients();
        shelf.type = 6; shelf.frequency = 5000.0 / rate; shelf.q = 0.707; shelf.gainDb = 6.0 - 0.0;
        shelf.updateCoefficients();
        colourL.setRate (2 * rate);
        colourR.setRate (2 * rate);

        // A one-pole smoother with a 100 Hz corner (1 / 0.01 s); d is the pole and e its
        // complement, shared by the threshold, makeup and mix smoothers.
        const double d = std::exp (-6.283185307179586 / (rate * 0.01)), e = 1 - d;
        const double o = offset;
        // The current offset o is subtracted from the inputs, while the outputs below subtract the
        // flipped value, which adds o back.
        offset = -o;

        const double yL = colourL.step ((double) in - o);
        const double yR = colourR.step ((double) inR - o);
        colourL.step (0.0);
        colourR.step (0.0);
        const double wetL = yL * 2.371373705661655, wetR = yR * 2.371373705661655;

        // The crest uses the previous sample's wet pair: the larger magnitude over half the
        // magnitude of the sum. Equal channels give 1.
        const double m = std::max (std::abs (lastWetL), std::abs (lastWetR));
        double crest = m / (std::abs (lastWetL + lastWetR) * 0.5);
        if (std::isnan (crest))
            crest = 1.0; // two silent channels right after a reset
        // The release runs from 5000 ms at crest 1 upwards, so channels that differ release more
        // slowly.
        const double releaseMs = crest * 4940 + 60;
        lastWetL = wetL;
        lastWetR = wetR;

        // A mono side signal rounded to float, then the shelf, peak and high-pass in that order.
        double v = (double) (float) ((wetL + wetR) * 0.5);
        v = sideBiquadStep (shelf, shelfS, v);
        v = sideBiquadStep (peak, peakS, v);
        v = sideBiquadStep (highPass, highPassS, v);
        const double s = std::abs (v);

        // A one-pole envelope that uses the attack coefficient when the level rises and the
        // release coefficient when it falls.
        envelope = s > envelope ? (envelope - s) * attackCoef + s : (envelope - s) * releaseCoef + s;
        // Natural log times 20 / ln 10 gives decibels.
        const double level = std::log (std::abs (envelope)) * 8.685889638065037;
        const double slope = 1 - 1 / ratio;
        double g;
        // Inside the knee the reduction grows quadratically from 0 at kneeLow; outside it is the
        // hard-knee (threshold - level) times slope, capped at 0, and a NaN product gives no
        // reduction.
        if (kneeWidth > 0 && kneeLow < level && level < kneeHigh)
            g = -((level - kneeLow) * (level - kneeLow)) * slope / (2 * kneeWidth);
        else
        {
            const double product = (threshold - level) * slope;
            g = std::isnan (product) ? 0.0 : std::min (0.0, product);
        }

        // The coefficient reaches 0.01 after rate times 10 ms samples; the release uses this
        // sample's crest, so both apply from the next sample on.
        attackCoef = std::pow (0.01, 1 / (rate * 10 * 0.001));
        releaseCoef = std::pow (0.01, 1 / (rate * releaseMs * 0.001));

        if (r != lastRatio)
        {
            lastRatio = r;
            ratio = r;
            knee();
        }

        // When a smoothing step changes the threshold, a second step is applied and the knee is
        // recomputed. The gain above was already computed with the old threshold, so a new
        // threshold acts from the next sample.
        double t = flush (d * thresholdSmoothed + e * thresholdTarget);
        if (t != threshold)
        {
            t = flush (d * t + e * thresholdTarget);
            thresholdSmoothed = t;
            threshold = t;
            knee();
        }
        else
        {
            thresholdSmoothed = t;
        }

        // Decibels to linear through exp(g * ln 10 / 20).
        const double gain = std::exp (g * 0.1151292546497);
        makeupSmoothed = flush (d * makeupSmoothed + e * makeupControl);
        // Makeup from -10 dB at control 0 to +30 dB at control 100; the default 30 gives +2 dB.
        const double makeup = std::pow (10.0, (makeupSmoothed / 100 * 40 - 10) / 20);
        // The mix is smoothed four times per sample: the left output uses the first two stages and
        // the right output the last two.
        const double m1 = flush (d * mixSmoothed + e * mixTarget);
        const double m2 = flush (d * m1 + e * mixTarget);
        const double m3 = flush (d * m2 + e * mixTarget);
        const double m4 = flush (d * m3 + e * mixTarget);
        mixSmoothed = m4;

        outR = (float) ((1 - m4) * (double) inR + m3 * (makeup * gain * wetR) - offset);
        return (float) ((1 - m2) * (double) in + m1 * (makeup * gain * wetL) - offset);
    }
};

/** The exciter's left channel as the slot runs it: the drive smoother, the stage with its
    control at 0.5, and the mix. */
struct PlainExciter
{
    double smoothCoef, smoothGain, driveSmoothed = 0;
    double amount = 0, mix = 1;
    PlainExciterStage stage;

    explicit PlainExciter (double rate)
    {
        // The stage rate is truncated and clamped to 1..192000, so at 352800 Hz the stage runs as
        // if at 192000.
        stage.fs = std::trunc (rate);
        stage.fs = stage.fs > 1 ? (stage.fs < 192000 ? stage.fs : 192000) : 1;
        // A one-pole drive smoother with a 200 Hz corner (1 / 0.005 s).
        smoothCoef = std::exp (-6.283185307179586 / (rate * 0.005));
        smoothGain = 1 - smoothCoef;
    }

    float process (float in)
    {
        double h = smoothGain * amount + smoothCoef * driveSmoothed;
        h = flush (h);
        driveSmoothed = h;
        // Pre-gain of 24h dB and post-gain of -8h dB; the wet signal is also divided by 1.3 and by
        // the pre-gain.
        const double pre = std::exp (h * 24 * 0.11512925464970229);
        const double post = std::exp (h * -8 * 0.11512925464970229);
        const double wet = stage.step (pre * (double) in, h, 0.5) * post / 1.3 / pre;
        return (float) (((double) in * (1 - mix) + wet * mix) * 1.0);
    }
};

// 55000 samples in all: a decaying 50 Hz sine peaking at 1.5, 2000 samples of silence, noise under
// a 3 Hz sine, then 300-sample noise bursts every 9000 samples.
std::vector<float> testSignal (double rate)
{
    std::vector<float> v;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int n = 0; n < 9000; ++n)
        v.push_back (1.5f * (float) (std::exp (-n / 2500.0) * std::sin (2.0 * 3.141592653589793 * 50.0 * n / rate)));
    for (int n = 0; n < 2000; ++n)
        v.push_back (0.0f);
    for (int n = 0; n < 4000; ++n)
        v.push_back (0.3f * noise (rng) * (float) std::sin (2.0 * 3.141592653589793 * 3.0 * n / rate));

    // Long enough for the reverb's tank to sound through its 161 ms pre-delay.
    for (int n = 0; n < 40000; ++n)
        v.push_back (n % 9000 < 300 ? 0.5f * noise (rng) : 0.0f);

    return v;
}

using Reference = std::function<float (float x, float a, float b)>;

/** Runs a slot in blocks of varying length with a knob move after the first block, and the
    reference sample by sample with its own linear 20 ms ramps; returns the differing samples. */
int countMismatches (ModKind kind, double rate, float a0, float b0, float a1, float b1, const Reference& reference)
{
    // The kind is set before prepare and the smoothers are pinned to the start values, so the
    // first block has no ramp.
    ModSlot slot;
    slot.kind = kind;
    slot.prepare (rate);
    slot.smootherA.setCurrentAndTargetValue (a0);
    slot.smootherB.setCurrentAndTargetValue (b0);
    slot.on = true;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> refA, refB;
    // The reference ramps last floor(rate * 0.02) steps, 3528 at 176400 Hz.
    refA.reset ((int) std::floor (rate * 0.02));
    refB.reset ((int) std::floor (rate * 0.02));
    refA.setCurrentAndTargetValue (a0);
    refB.setCurrentAndTargetValue (b0);

    const auto input = testSignal (rate);
    auto output = input;
    const int lengths[] = { 1, 513, 2, 64, 4000, 77 };
    int mismatches = 0;
    size_t start = 0;

    for (int block = 0; start < input.size(); ++block)
    {
        // The targets move at the start of the second block, after a single sample, for the slot
        // and the reference alike.
        if (block == 1)
        {
            slot.smootherA.setTargetValue (a1);
            slot.smootherB.setTargetValue (b1);
            refA.setTargetValue (a1);
            refB.setTargetValue (b1);
        }

        // The lengths cycle through the list, and the last block is cut to what remains.
        const auto length = std::min ((size_t) lengths[block % 6], input.size() - start);
        // The slot writes in place over its copy of the input, while the reference reads the
        // untouched input.
        slot.processBlock (output.data() + start, (int) length);

        for (size_t n = start; n < start + length; ++n)
        {
            // Each reference ramp steps once per sample, in step with the slot's own.
            const float a = refA.getNextValue();
            const float b = refB.getNextValue();
            mismatches += bitsOf (reference (input[n], a, b)) != bitsOf (output[n]) ? 1 : 0;
        }

        start += length;
    }

    return mismatches;
}
} // namespace

TEST (ModSlot, OptoCompMatchesItsPlainFormulasBitForBit)
{
    for (const double rate : { 176400.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto u = std::make_shared<PlainOpto> (rate);
        // Knob a = 0.4 gives a control of 40 and a threshold target of -20 dB; the shared
        // PlainOpto keeps its state from sample to sample.
        const auto mismatches = countMismatches (ModKind::OptoComp, rate, 0.4f, 0.25f, 0.9f, 0.6f, [u] (float x, float a, float b) {
            u->thresholdControl = 100.0 * (double) a;
            u->makeupControl = 100.0 * (double) b;
            return u->process (x);
        });
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (ModSlot, ExciterMatchesItsPlainFormulasBitForBit)
{
    // 352800 Hz is above the stage's rate clamp.
    for (const double rate : { 176400.0, 352800.0 })
    {
        SCOPED_TRACE (rate);
        auto u = std::make_shared<PlainExciter> (rate);
        const auto mismatches = countMismatches (ModKind::Exciter, rate, 0.3f, 0.5f, 1.0f, 0.9f, [u] (float x, float a, float b) {
            u->amount = (double) juce::jlimit (0.0f, 1.0f, a) * 0.9523809523809523;
            u->mix = (double) juce::jlimit (0.0f, 1.0f, b);
            return u->process (x);
        });
        EXPECT_EQ (mismatches, 0);
    }
}

namespace
{
// Gain for a level in dB, with -100 dB and below giving 0.
float dbGain (float d) { return d > -100.0f ? std::pow (10.0f, d * 0.05f) : 0.0f; }
// Knob 0.5 gives 0 dB, 0 gives -24 dB and 1 gives +24 dB.
float knobGainOf (float knob) { return dbGain ((knob - 0.5f) * 48.0f); }
float mixed (float x, float y, float b) { return (y - x) * b + x; }
// A one-pole factor for a time constant in milliseconds; 0 ms or less gives 0, which makes the
// follower jump straight to its input.
float factorFor (float ms, double rate) { return ms > 0.0f ? std::exp (-1.0f / (ms * 0.001f * (float) rate)) : 0.0f; }

// Reads m samples behind the newest sample at w - 1, with m capped at n - 2, wrapped and linearly
// interpolated: n = 10, w = 3 and m = 1.5 give p = 0.5, halfway between line[0] and line[1].
float readLine (const std::vector<float>& line, int w, float m)
{
    const int n = (int) line.size();
    float p = (float) (w - 1) - std::min ((float) (n - 2), m);
    while (p < 0.0f)
        p += (float) n;
    const int j = (int) p;
    const int j1 = j + 1 < n ? j + 1 : j + 1 - n;
    return line[(size_t) j] + (line[(size_t) j1] - line[(size_t) j]) * (p - (float) j);
}

struct DynamicsCase
{
    const char* name;
    ModKind kind;
    float a0, b0, a1, b1;
    std::function<Reference (double rate)> makeReference;
};
} // namespace

TEST (ModSlot, DynamicsAndDelayKindsMatchTheirPlainFormulasBitForBit)
{
    std::vector<DynamicsCase> cases;

    // Both channels carry the same sample, so the detector is |x|; attack is 3 ms, release 100 ms
    // and the knee 6 dB wide. Knob a = 0.55 gives -18 dB and b = 0.22 a ratio of about 2.98.
    cases.push_back ({ "compressor", ModKind::Compressor, 0.55f, 0.22f, 0.1f, 0.9f, [] (double rate) {
        auto env = std::make_shared<float> (0.0f);
        return [env, rate] (float x, float a, float b) {
            const float threshold = 40.0f * a - 40.0f, ratio = std::max (1.0f, 9.0f * b + 1.0f);
            const float d = (std::abs (x) + std::abs (x)) * 0.5f;
            const float k = d > *env ? factorFor (3.0f, rate) : factorFor (100.0f, rate);
            *env = (*env - d) * k + d;
            const float level = *env > 1e-9f ? 20.0f * std::log10 (*env) : -180.0f;
            const float over = level - threshold, h = 6.0f * 0.5f;
            float g = 0.0f;
            if (-h < over && over < h)
                g = (1.0f / ratio - 1.0f) * ((over + h) * (over + h)) / (2.0f * 6.0f);
            else if (over >= h)
                g = (1.0f / ratio - 1.0f) * over;
            const float G = std::pow (10.0f, (g + 0.0f) / 20.0f);
            return (G * x - x) * 1.0f + x;
        };
    } });

    cases.push_back ({ "limiter", ModKind::Limiter, 0.94f, 0.5f, 0.2f, 0.8f, [] (double rate) {
        // A two-sample line delays the output by one sample, while a two-slot window holds the
        // recent peaks.
        struct State { float line[2] {}, window[2] {}, gain = 1.0f; int w = 0, p = 0; };
        auto s = std::make_shared<State>();
        return [s, rate] (float x, float a, float b) {
            const float c0 = dbGain (18.0f * a - 18.0f), c = c0 > 0.0f ? c0 : 0.0001f;
            const float l = 1.0f * x;
            s->line[s->w] = l;
            s->window[s->p] = std::max (std::abs (l), std::abs (l));
            const float peak = std::max (std::max (0.0f, s->window[0]), s->window[1]);
            const float target = peak > c ? c / peak : 1.0f;
            // The gain drops at once to a lower target and recovers towards it with a 60 ms
            // factor.
            s->gain = s->gain > target ? target : (s->gain - target) * factorFor (60.0f, rate) + target;
            s->w = s->w + 1 == 2 ? 0 : s->w + 1;
            const float out = s->gain * s->line[s->w];
            s->p = s->p + 1 == 2 ? 0 : s->p + 1;
            // The output is clipped to the ceiling, then scaled by the knob gain from b.
            return knobGainOf (b) * std::min (std::max (out, -c), c);
        };
    } });

    for (const float threshold : { 0.3f, 0.75f })
    {
        // The threshold knob moves to 0.9 times its start, so 0.3 goes from -45 dB to -46.5 dB.
        cases.push_back ({ "gate", ModKind::Gate, threshold, 0.5f, 0.9f * threshold, 0.7f, [] (double rate) {
            // The gain starts fully closed at -70 dB.
            struct State { float env = 0.0f, gain = std::pow (10.0f, -70.0f / 20.0f); bool open = false; int hold = 0; };
            auto s = std::make_shared<State>();
            return [s, rate] (float x, float a, float b) {
                const float thresholdDb = 50.0f * a - 60.0f;
                const int holdLength = (int) (10.0f * 0.001f * (float) rate);
                s->env = s->env * 0.9f + (std::abs (x) + std::abs (x)) * 0.5f * 0.1f;
                const float level = s->env > 1e-9f ? 20.0f * std::log10 (s->env) : -180.0f;
                // The gate closes 3 dB below the threshold it opens at; while closed, the downward
                // expansion of ratio 2 gives a reduction of level - closeDb, floored at -70 dB.
                const float closeDb = thresholdDb - 3.0f;
                float g = 0.0f;
                // When closed it opens once the level passes the threshold. When open, a level at
                // or above closeDb resets the 10 ms hold, and after the hold runs out it closes.
                if (! s->open)
                {
                    if (level > thresholdDb) { s->open = true; s->hold = holdLength; }
                    else g = std::max (-70.0f, (level - closeDb) * (2.0f - 1.0f));
                }
                else if (level >= closeDb) s->hold = holdLength;
                else if (s->hold > 0) --s->hold;
                else { s->open = false; g = std::max (-70.0f, (level - closeDb) * (2.0f - 1.0f)); }
                const float G = std::pow (10.0f, g / 20.0f);
                // The gain rises with a 0.5 ms factor and falls with 80 ms.
                const float k = G > s->gain ? factorFor (0.5f, rate) : factorFor (80.0f, rate);
                s->gain = (s->gain - G) * k + G;
                return knobGainOf (b) * (s->gain * x);
            };
        } });
    }

    cases.push_back ({ "chorus", ModKind::Chorus, 0.3f, 0.4f, 0.9f, 1.0f, [] (double rate) {
        struct State { std::vector<float> line; int w = 0; float phase = 0.0f, smooth = 0.0f; };
        auto s = std::make_shared<State>();
        // Four samples plus 60 ms of line.
        s->line.assign ((size_t) (4 + (int) (0.06 * rate)), 0.0f);
        return [s, rate] (float x, float a, float b) {
            const float lfoRate = 4.0f * a + 0.05f, depth = 8.0f * b + 0.5f;
            s->line[(size_t) s->w] = x;
            s->w = s->w + 1 == (int) s->line.size() ? 0 : s->w + 1;
            float sum = 0.0f;
            for (int i = 0; i < 2; ++i)
            {
                // Two voices half an LFO cycle apart, each delayed 12 ms plus or minus the depth.
                const float t = (float) i / 2.0f + s->phase;
                const float tl = t >= 1.0f ? t - 1.0f : t;
                const float m = std::max (0.0f, (std::sin (tl * 6.2831855f) * depth + 12.0f) * 0.001f * (float) rate);
                sum += readLine (s->line, s->w, m);
            }
            // The voice average passes through a 0.45 one-pole before a fixed half mix with the
            // dry sample.
            s->smooth = (sum / 2.0f - s->smooth) * 0.45f + s->smooth;
            s->phase += lfoRate / (float) rate;
            if (s->phase >= 1.0f)
                s->phase -= 1.0f;
            return (s->smooth - x) * 0.5f + x;
        };
    } });

    cases.push_back ({ "slapback", ModKind::Slapback, 0.3f, 0.3f, 0.05f, 1.0f, [] (double rate) {
        struct State { std::vector<float> line; int w = 0; float wow = 0.0f, flutter = 0.0f, tone = 0.0f; };
        auto s = std::make_shared<State>();
        // 2.5 seconds of line; the delay is read before this sample is written.
        s->line.assign ((size_t) (int) (2.5 * rate), 0.0f);
        return [s, rate] (float x, float a, float b) {
            const float timeMs = 330.0f * a + 20.0f, feedback = juce::jlimit (0.0f, 1.1f, 0.85f * b);
            const float R = (float) rate;
            s->wow += 0.5f / R;
            if (s->wow >= 1.0f) s->wow -= 1.0f;
            s->flutter += 6.0f / R;
            if (s->flutter >= 1.0f) s->flutter -= 1.0f;
            // 0.5 Hz wow and 6 Hz flutter vary the delay by at most 0.0055 times 0.15 of its
            // length.
            const float D = ((std::sin (s->wow * 6.2831855f) * 0.004f + std::sin (s->flutter * 6.2831855f) * 0.0015f) * 0.15f + 1.0f)
                          * (timeMs * 0.001f * R);
            const float sum = readLine (s->line, s->w, std::max (0.0f, 1.0f * D)) / 1.0f;
            const float fb = readLine (s->line, s->w, std::max (0.0f, D));
            // The feedback tap is smoothed by a 0.575 one-pole, saturated with tanh(1.9 v) / 1.9,
            // scaled by the feedback and written with the input.
            s->tone = (fb - s->tone) * (0.5f * 0.75f + 0.2f) + s->tone;
            const float k = 3.0f * 0.3f + 1.0f;
            s->line[(size_t) s->w] = std::tanh (s->tone * k) / k * feedback + x;
            s->w = s->w + 1 == (int) s->line.size() ? 0 : s->w + 1;
            return (sum - x) * 0.5f + x;
        };
    } });

    cases.push_back ({ "reverb", ModKind::Reverb, 0.4f, 0.3f, 1.0f, 0.8f, [] (double rate) {
        struct Line
        {
            std::vector<float> v;
            int w = 0;
            // w is the next write position, so v[w] is the oldest sample, a full line length old.
            float oldest() const { return v[(size_t) w]; }
            void write (float x) { v[(size_t) w] = x; w = w + 1 == (int) v.size() ? 0 : w + 1; }
            float step (float x) { const float out = oldest(); write (x); return out; }
            float allpass (float x, float g) { const float z = oldest(); const float y = z - g * x; write (g * y + x); return y; }
        };

        struct State
        {
            Line pre, in[4], apL, apR, d1L, d1R, dfL, dfR, d2L, d2R;
            float band = 0.0f, dampL = 0.0f, dampR = 0.0f;
        };

        // Base lengths are scaled by rate / 29761 and rounded, with a minimum of 1.
        const auto length = [rate] (int n) { return (int) std::max (1L, std::lround (rate / 29761.0 * n)); };
        auto s = std::make_shared<State>();
        const int inLengths[] { 142, 107, 379, 277 };
        s->pre.v.assign ((size_t) length (4800), 0.0f);
        for (int i = 0; i < 4; ++i)
            s->in[i].v.assign ((size_t) length (inLengths[i]), 0.0f);
        s->apL.v.assign ((size_t) length (688), 0.0f);
        s->apR.v.assign ((size_t) length (924), 0.0f);
        s->d1L.v.assign ((size_t) length (4453), 0.0f);
        s->d1R.v.assign ((size_t) length (4217), 0.0f);
        s->dfL.v.assign ((size_t) length (1800), 0.0f);
        s->dfR.v.assign ((size_t) length (2656), 0.0f);
        s->d2L.v.assign ((size_t) length (3720), 0.0f);
        s->d2R.v.assign ((size_t) length (3163), 0.0f);

        return [s, length] (float x, float a, float b) {
            const float decay = juce::jlimit (0.0f, 0.999f, 0.67f * a + 0.3f), damping = 0.4f;
            // Reads the sample written length(n) samples before the write position, wrapping below
            // zero.
            const auto tap = [&length] (const Line& line, int n) {
                int p = line.w - length (n);
                if (p < 0)
                    p += (int) line.v.size();
                return line.v[(size_t) p];
            };

            // A one-pole with factor 0.9995 on the channel average ahead of the pre-delay.
            s->band = ((x + x) * 0.5f - s->band) * 0.9995f + s->band;
            float v = s->pre.step (s->band);
            v = s->in[0].allpass (v, 0.75f * 0.75f / 0.75f);
            v = s->in[1].allpass (v, 0.75f);
            v = s->in[2].allpass (v, 0.625f);
            const float in = s->in[3].allpass (v, 0.625f);
            // Both tank ends are read before either side writes, so each side is fed the other's
            // output from the previous sample.
            const float fromR = s->d2R.oldest(), fromL = s->d2L.oldest();

            float m = s->d1L.step (s->apL.allpass (in + decay * fromR, 0.7f));
            // Damping 0.4 makes a one-pole with factor 0.6 in each tank half.
            s->dampL = (m - s->dampL) * (1.0f - damping) + s->dampL;
            s->d2L.write (s->dfL.allpass (s->dampL * decay, 0.5f));

            m = s->d1R.step (s->apR.allpass (in + decay * fromL, 0.7f));
            s->dampR = (m - s->dampR) * (1.0f - damping) + s->dampR;
            s->d2R.write (s->dfR.allpass (s->dampR * decay, 0.5f));

            const float wetL = 0.6f * (tap (s->d1R, 266) + tap (s->d1R, 2974) - tap (s->dfR, 1913) + tap (s->d2R, 1996)
                                       - tap (s->d1L, 1990) - tap (s->dfL, 187) - tap (s->d2L, 1066));
            const float wetR = 0.6f * (tap (s->d1L, 353) + tap (s->d1L, 3627) - tap (s->dfL, 1228) + tap (s->d2L, 2673)
                                       - tap (s->d1R, 2111) - tap (s->dfR, 335) - tap (s->d2R, 121));
            // Each channel is mixed with the dry sample by b, and the two are averaged.
            return ((wetL - x) * b + x + ((wetR - x) * b + x)) * 0.5f;
        };
    } });

    for (const double rate : { 176400.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            EXPECT_EQ (countMismatches (c.kind, rate, c.a0, c.b0, c.a1, c.b1, c.makeReference (rate)), 0);
        }
    }
}

TEST (ModSlot, SimpleKindsMatchTheirPlainFormulasBitForBit)
{
    // The biquads are designed and run in double; the slot's samples stay float.
    struct State
    {
        test::PlainBiquad one, two;
        float x1 = 0.0f, y1 = 0.0f, env = 0.0f, held = 0.0f;
        int counter = 0;
        bool flip = false, positive = false;
        // The integrator states of the two low-punch sections, two for each.
        double punch[4] {};
    };

    struct SimpleCase
    {
        const char* name;
        ModKind kind;
        float a0, b0, a1, b1;
        std::function<float (State&, double rate, float x, float a, float b)> step;
    };

    const std::vector<SimpleCase> cases {
        { "dc filter", ModKind::DcFilter, 0.7f, 0.4f, 1.0f, 0.9f, [] (State& s, double, float x, float a, float b) {
            // A one-pole DC blocker; a blends from dry to blocked, and b sets the output gain.
            const float y = x - s.x1 + 0.9995f * s.y1;
            s.x1 = x;
            s.y1 = y;
            return knobGainOf (b) * (x + a * (y - x));
        } },
        { "high-pass", ModKind::HighPass, 0.2f, 0.1f, 0.9f, 0.8f, [] (State& s, double rate, float x, float a, float b) {
            // 20..2000 Hz with Q 0.3..6.3.
            designHighPass (s.one.c, rate, 20.0f * std::pow (100.0f, a), 6.0f * b + 0.3f);
            return (float) s.one.step (x);
        } },
        { "low-pass", ModKind::LowPass, 0.8f, 0.1f, 0.1f, 0.9f, [] (State& s, double rate, float x, float a, float b) {
            designLowPass (s.one.c, rate, 200.0f * std::pow (90.0f, a), 6.0f * b + 0.3f);
            return (float) s.one.step (x);
        } },
        { "reso filter", ModKind::ResoFilter, 0.5f, 0.5f, 0.1f, 1.0f, [] (State& s, double rate, float x, float a, float b) {
            // 60..8000 Hz with Q 0.5..8.5.
            designLowPass (s.one.c, rate, 60.0f * std::pow (133.33333f, a), 8.0f * b + 0.5f);
            return (float) s.one.step (x);
        } },
        { "phase", ModKind::Phase, 0.3f, 0.5f, 0.9f, 1.0f, [] (State& s, double rate, float x, float a, float b) {
            // Centre 50..5000 Hz with alpha sin(w) / 1.4; the filtered signal is blended with dry
            // by b.
            const double w = (double) (std::pow (100.0f, a) * 50.0f) * 6.283185307179586 / rate;
            const double alpha = std::sin (w) / 1.4, n = 1.0 + alpha;
            const double p = (1.0 - alpha) / n, q = std::cos (w) * -2.0 / n;
            s.one.c = { p, q, 1.0, q, p };
            return mixed (x, (float) s.one.step (x), b);
        } },
        { "high shelf", ModKind::HighShelf, 0.3f, 0.9f, 0.7f, 0.1f, [] (State& s, double rate, float x, float a, float b) {
            // 1000..12000 Hz with -18..+18 dB.
            designHighShelf (s.one.c, rate, 1000.0f * std::pow (12.0f, a), (2.0f * b - 1.0f) * 18.0f);
            return (float) s.one.step (x);
        } },
        { "peak eq", ModKind::PeakEq, 0.2f, 0.9f, 0.6f, 0.2f, [] (State& s, double rate, float x, float a, float b) {
            // A = 10^(dB / 40) for a peak of -18..+18 dB at 40..8000 Hz, all coefficients divided
            // by d.
            const double A = std::pow (10.0, (double) ((2.0f * b - 1.0f) * 18.0f) / 40.0);
            const double w = (double) (std::pow (200.0f, a) * 40.0f) * 6.283185307179586 / rate;
            const double alpha = std::sin (w) * 0.5, d = alpha / A + 1.0;
            const double c1 = std::cos (w) * -2.0 / d;
            s.one.c = { (alpha * A + 1.0) / d, c1, (1.0 - alpha * A) / d, c1, (1.0 - alpha / A) / d };
            return (float) s.one.step (x);
        } },
        { "soft clip", ModKind::SoftClip, 0.2f, 1.0f, 1.0f, 0.6f, [] (State&, double, float x, float a, float b) {
            return mixed (x, std::tanh (dbGain (30.0f * a) * x), b);
        } },
        { "hard clip", ModKind::HardClip, 0.2f, 1.0f, 1.0f, 0.6f, [] (State&, double, float x, float a, float b) {
            return mixed (x, juce::jlimit (-1.0f, 1.0f, dbGain (30.0f * a) * x), b);
        } },
        { "crunch", ModKind::Crunch, 0.2f, 1.0f, 1.0f, 0.6f, [] (State&, double, float x, float a, float b) {
            // Negative half-waves are scaled to 0.3 of the tanh output.
            const float v = dbGain (24.0f * a) * x, r = std::tanh (v);
            return mixed (x, v >= 0.0f ? r : 0.3f * r, b);
        } },
        { "wave fold", ModKind::WaveFold, 0.0f, 1.0f, 1.0f, 0.7f, [] (State&, double, float x, float a, float b) {
            // Drive 1..8 and fold 1..6, both rising with a, multiply the quarter-cycle sine
            // argument.
            const float drive = std::max (0.0f, 7.0f * a + 1.0f), fold = std::max (1.0f, 5.0f * a + 1.0f);
            const float y = std::sin ((x * drive + 0.0f) * (fold * 1.5707963f));
            return mixed (x, (y - x) * 1.0f + x, b);
        } },
        { "sine fold", ModKind::SineFold, 0.1f, 1.0f, 0.9f, 0.5f, [] (State&, double, float x, float a, float b) {
            return mixed (x, std::sin (dbGain (24.0f * a) * x * 1.5707964f), b);
        } },
        { "octave fuzz", ModKind::OctaveFuzz, 0.5f, 1.0f, 0.9f, 0.5f, [] (State& s, double, float x, float a, float b) {
            // A partial rectifier, (1 + a)|x| - 0.3a, followed by the same DC blocker as the dc
            // filter.
            const float r = 2.0f * std::abs (x) - (1.0f - a) * std::abs (x) - 0.3f * a;
            const float y = r - s.x1 + 0.9995f * s.y1;
            s.x1 = r;
            s.y1 = y;
            return mixed (x, y, b);
        } },
        { "bit crush", ModKind::BitCrush, 0.5f, 1.0f, 1.0f, 0.7f, [] (State&, double, float x, float a, float b) {
            // The step is 1 / q, with q running from 2^16 at a = 0 down to 4 at a = 1; each sample
            // is rounded to the nearest step.
            const float q = std::pow (2.0f, 16.0f - 14.0f * a);
            return mixed (x, std::floor (q * x + 0.5f) / q, b);
        } },
        { "downsample", ModKind::Downsample, 0.1f, 1.0f, 0.7f, 0.5f, [] (State& s, double, float x, float a, float b) {
            float y = x;
            // The sample is held for round(63a) more samples: a = 0.1 gives 6.
            if (s.counter > 0) { --s.counter; y = s.held; }
            else { s.held = x; s.counter = (int) std::lround (63.0f * a); }
            return mixed (x, y, b);
        } },
        { "sub boost", ModKind::SubBoost, 0.5f, 0.5f, 1.0f, 1.0f, [] (State& s, double rate, float x, float a, float b) {
            // 30..120 Hz with up to 12 dB of boost.
            designLowShelf (s.one.c, rate, 30.0f * std::pow (4.0f, a), 12.0f * b);
            return (float) s.one.step (x);
        } },
        { "octave sub", ModKind::OctaveSub, 0.5f, 0.3f, 1.0f, 0.9f, [] (State& s, double rate, float x, float a, float b) {
            designLowPass (s.one.c, rate, 180.0f, 0.707f);
            const double l = s.one.step (x);
            // flip toggles on each upward zero crossing of the 180 Hz low-pass, so the square wave
            // runs at half its rate.
            if (l > 0.0 && ! s.positive)
                s.flip = ! s.flip;
            s.positive = l > 0.0;
            const float e = std::abs (x);
            const float k = s.env < e ? std::exp (-1.0f / ((float) rate * 0.002f)) : std::exp (-1.0f / ((float) rate * 0.060000002f));
            s.env = (e - s.env) * (1.0f - k) + s.env;
            designLowPass (s.two.c, rate, 60.0f * std::pow (6.6666665f, b), 0.707f);
            // The square wave takes the envelope (2 ms up, 60 ms down) times 1.5, is low-passed at
            // 60..400 Hz and added to the dry sample at level a.
            return (float) s.two.step ((s.flip ? 1.0f : -1.0f) * s.env * 1.5f) * a + x;
        } },
        { "gain", ModKind::Gain, 0.3f, 1.0f, 0.9f, 0.5f, [] (State&, double, float x, float a, float b) {
            return mixed (x, dbGain (48.0f * a - 24.0f) * x, b);
        } },
        { "polarity", ModKind::Polarity, 1.0f, 0.5f, 0.2f, 0.9f, [] (State&, double, float x, float a, float b) {
            // x(1 - 2a): a = 1 inverts, and a = 0.5 silences.
            return knobGainOf (b) * (x - 2.0f * a * x);
        } },
        { "low punch", ModKind::LowPunch, 0.1f, 0.9f, 0.9f, 0.1f, [] (State& s, double rate, float x, float a, float b) {
            constexpr double corner1[] { 420, 900, 1750, 2750, 3750, 4750 };
            constexpr double corner2[] { 1450, 2600, 6075, 10000, 14000, 18000 };
            // The mode index runs 0..5 from round(5a) and picks both corners.
            const int m = juce::jlimit (0, 5, (int) std::lround (5.0f * a));
            const double g1 = std::tan (corner1[m] * 3.141592653589793 / rate);
            // The same trapezoidal state-variable coefficients as in the punch test, with damping
            // 20 for the first section and 8.33 for the second.
            const double c11 = 1.0 / ((g1 + 20.0) * g1 + 1.0), c12 = g1 * c11, c13 = g1 * c12;
            const double g2 = std::tan (corner2[m] * 3.141592653589793 / rate);
            const double c21 = 1.0 / ((g2 + 8.333333333333334) * g2 + 1.0), c22 = g2 * c21, c23 = g2 * c22;
            const float t = 2.0f * b - 1.0f;
            // Boost only for t > 0, rising as t^1.5; t = 1 gives about 4.19, the largest boost.
            const double boost = std::pow (t > 0.0f ? (double) std::min (t, 1.0f) : 0.0, 1.5) * 10.0 / 9.5 * 3.981071705534972;
            // Cut is 0.3t for t > 0 and -t below, clamped to 1 and scaled by 10/9: t = -1 gives
            // 10/9, t = 1 gives 1/3.
            const double cut = juce::jlimit (0.0, 1.0, t > 0.0f ? 0.3 * (double) t : -(double) t) * 10.0 / 9.0;
            // One trapezoidal integrator step; each state becomes twice its new value minus the
            // old one.
            const auto section = [] (double in, double c1, double c2, double c3, double& ic1, double& ic2) {
                const double u = in - ic2, bp = c1 * ic1 + c2 * u, lp = ic2 + c2 * ic1 + c3 * u;
                ic1 = 2.0 * bp - ic1;
                ic2 = 2.0 * lp - ic2;
                return lp;
            };
            const double lp1 = section (x, c11, c12, c13, s.punch[0], s.punch[1]);
            const double lp2 = section (x, c21, c22, c23, s.punch[2], s.punch[3]);
            return (float) ((double) x + lp1 * boost - lp2 * cut);
        } },
        { "clipper", ModKind::Clipper, 0.0f, 1.0f, 0.6f, 0.5f, [] (State&, double, float x, float a, float b) {
            // The ceiling runs 0.2..1.0 from a; tanh(x / M) times M / c keeps small signals at
            // unit gain.
            const float c = 0.8f * a + 0.2f, M = c > 0.0f ? c : 0.0001f;
            return mixed (x, std::tanh (x * 1.0f / M) * M / c, b);
        } },
    };

    for (const double rate : { 176400.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            // A fresh state for each case at each rate, so no filter history carries over.
            auto state = std::make_shared<State>();
            const auto step = c.step;
            EXPECT_EQ (countMismatches (c.kind, rate, c.a0, c.b0, c.a1, c.b1, [state, step, rate] (float x, float a, float b) {
                           return step (*state, rate, x, a, b);
                       }), 0);
        }
    }
}

TEST (OptoCompressor, StereoPairMatchesItsPlainFormulasBitForBit)
{
    // Channels that differ (a crest above 1), then stretches where they are equal.
    constexpr double rate = 176400.0;
    OptoCompressor unit;
    unit.rate = rate;
    // The rate must be set before reset.
    unit.reset();
    PlainOpto plain (rate);
    const auto signal = testSignal (rate);
    int mismatches = 0;

    for (size_t n = 0; n < signal.size(); ++n)
    {
        // Threshold control 90 for the first 6000 samples, then 20.
        const float control = n < 6000 ? 90.0f : 20.0f;
        unit.thresholdControl = plain.thresholdControl = control;
        unit.makeupControl = plain.makeupControl = 40.0;

        const float inL = signal[n];
        // Every other stretch of 3000 samples, the right channel is a half-level copy taken from
        // elsewhere in the signal; otherwise it equals the left.
        const float inR = (n / 3000) % 2 == 0 ? 0.5f * signal[(n * 7) % signal.size()] : inL;
        float outL = 0.0f, outR = 0.0f;
        unit.process (&inL, &inR, &outL, &outR);

        float plainR = 0.0f;
        const float plainL = plain.process (inL, inR, plainR);
        // A sample counts once if either channel differs.
        mismatches += bitsOf (outL) != bitsOf (plainL) || bitsOf (outR) != bitsOf (plainR) ? 1 : 0;
    }

    EXPECT_EQ (mismatches, 0);
}
