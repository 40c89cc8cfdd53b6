// Measures a recorded kick drum and derives the voice settings that imitate it.
#include "CloneAnalysis.h"

#include "BoundedPitchSearch.h"
#include "LagCorrelation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace
{
constexpr int frameSize = 4096;
constexpr int frameHop = 512;
constexpr double highestFullRate = 192000.0; // frames every frameHop samples up to this rate
constexpr int maxLag = LagCorrelation::maxLag; // keeps the highest sample read inside the frame

template <typename T>
T clampTo (T value, T low, T high)
{
    return value < low ? low : std::min (high, value);
}

/** Least-squares line through (x, y) points; false when the fit is degenerate. */
struct LineFit
{
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    int count = 0;

    void add (double x, double y)
    {
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
        ++count;
    }

    bool solve (double& slope, double& intercept) const
    {
        const double k = count;
        const double d = k * sumXX - sumX * sumX;

        if (d <= 1e-9)
            return false;

        slope = (k * sumXY - sumX * sumY) / d;
        intercept = (sumY - slope * sumX) / k;
        return true;
    }
};

double goertzel (const float* window, double sampleRate, double frequencyHz)
{
    if (frequencyHz <= 0.0 || frequencyHz >= 0.45 * sampleRate)
        return 0.0;

    constexpr double twoPi = 6.283185307179586;
    const double coeff = 2.0 * std::cos (twoPi * frequencyHz / sampleRate);
    double s1 = 0.0, s2 = 0.0;

    for (int i = 0; i < frameSize; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / (frameSize - 1));
        const double s = w * window[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }

    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace

double goertzelPower (const float* window, double sampleRate, float frequencyHz)
{
    return goertzel (window, sampleRate, frequencyHz);
}

float detectPitchYin (const float* frame, double sampleRate, float minHz, float maxHz, CloneBudget& budget)
{
    return BoundedPitchSearch (sampleRate, minHz, maxHz, budget).detect (frame, 0);
}

float detectPitchYin (const float* frame, double sampleRate, float minHz, float maxHz)
{
    CloneBudget budget;
    return detectPitchYin (frame, sampleRate, minHz, maxHz, budget);
}

float detectPitchYin (const float* frame, double sampleRate, float minHz, float maxHz, DifferenceFunction difference)
{
    const int tauMin = std::max (2, (int) (sampleRate / maxHz));
    const int tauMax = std::min (maxLag, (int) (sampleRate / minHz));

    if (tauMax <= tauMin)
        return 0.0f;

    // d(t) = sum over j < 2048 of (x[j] - x[j + t])^2, from the lag correlation of the frame.
    std::vector<double> diff ((size_t) tauMax + 1, 0.0), norm;
    difference (frame, tauMin / 2, tauMax, diff.data());
    return yinFromDifferences (diff.data(), tauMin, tauMax, sampleRate, norm);
}

namespace
{
/** The whole analysis, with pitchOf (frame, frames analysed after it) giving the pitch of one
    frame. */
template <typename PitchOfFrame>
CloneResult analyse (const float* x, int n, double sr, PitchOfFrame pitchOf)
{
    CloneResult result;

    // A rate at which one block would outgrow the input cannot give 8 blocks; refusing it first
    // keeps the sample counts derived from the rate within int.
    if (x == nullptr || n < frameSize || ! (sr > 0.0) || sr * 0.001 > (double) n)
        return result;

    // Peak envelope over blocks of about 1 ms; a trailing partial block is ignored.
    const int blockLength = std::max (8, (int) (sr * 0.001));
    const int numBlocks = n / blockLength;
    std::vector<float> env ((size_t) numBlocks, 0.0f);
    float peak = 0.0f;

    for (int k = 0; k < numBlocks; ++k)
    {
        float m = 0.0f;
        for (int i = k * blockLength; i < (k + 1) * blockLength; ++i)
            m = std::max (m, std::abs (x[i]));
        env[(size_t) k] = m;
        peak = std::max (peak, m);
    }

    if (peak < 1e-4f || numBlocks < 8)
        return result;

    // Attack: the first block within 0.1 % of the peak. Block counts read as milliseconds.
    int attackBlock = 0;
    while (env[(size_t) attackBlock] < 0.999f * peak)
        ++attackBlock;

    CloneResult measured;
    measured.attackMs = clampTo ((float) attackBlock, 0.1f, 100.0f);

    // Decay: an exponential fitted to the envelope from the peak down to -50 dB.
    {
        LineFit fit;
        for (int j = attackBlock; j < numBlocks && env[(size_t) j] >= 0.003f * peak; ++j)
            fit.add (j - attackBlock, std::log ((double) env[(size_t) j]));

        double slope = 0, intercept = 0;
        if (fit.count > 5 && fit.solve (slope, intercept) && slope < -1e-5)
            measured.decayMs = (float) clampTo (6.907755 * (-1.0 / slope), 20.0, 2000.0); // ln 1000: -60 dB
    }

    // Sustain: the level at 60 % of the length, when it is still above a quarter of the peak.
    {
        const int i = std::min (6 * numBlocks / 10, numBlocks - 1);
        const float e = env[(size_t) i];
        measured.sustainPercent = e > 0.25f * peak ? clampTo (100.0f * e / peak, 0.0f, 100.0f) : 0.0f;
    }

    // Click: how much the first 12 ms change from sample to sample against their level.
    {
        const int length = (int) std::min (sr * 0.012, (double) n);
        double r = 0.0;

        if (length >= 2)
        {
            double change = 0.0, level = 0.0;
            for (int j = 1; j < length; ++j)
            {
                change += std::abs (x[j] - x[j - 1]);
                level += std::abs (x[j]);
            }
            r = level > 1e-9 ? change / level : 0.0;
        }

        measured.clickPercent = (float) clampTo ((r - 0.05) * 260.0, 0.0, 100.0);
    }

    // Pitch track: YIN on 4096-sample frames every 512 samples, skipping frames below the gate.
    std::vector<float> pitches, times;
    const float gate = 0.02f * peak;

    // Above 192 kHz the frames lie as far apart in time as at 192 kHz (512 / 192000 s) instead of
    // 512 samples: a second of audio then costs no more frames at any rate, where a 4 s file at
    // 1 MHz would otherwise give five times as many frames as one at 192 kHz.
    const int hop = sr > highestFullRate ? (int) std::min ((double) n, std::ceil (frameHop * sr / highestFullRate)) : frameHop;

    std::vector<int> frames;

    for (int offset = 0; offset + frameSize <= n; offset += hop)
    {
        float m = 0.0f;
        for (int i = offset; i < offset + frameSize; i += 16)
            m = std::max (m, std::abs (x[i]));

        if (m >= gate)
            frames.push_back (offset);
    }

    for (size_t i = 0; i < frames.size(); ++i)
    {
        const int offset = frames[i];
        const float f = pitchOf (x + offset, (std::int64_t) (frames.size() - 1 - i));

        if (f > 0.0f)
        {
            pitches.push_back (f);
            times.push_back ((float) (offset / sr));
        }
    }

    if (pitches.size() < 4)
        return result;

    // Fundamental: the median of the last third of the track (the upper middle for an even count).
    {
        std::vector<float> tail (pitches.begin() + (std::ptrdiff_t) (2 * pitches.size() / 3), pitches.end());
        std::sort (tail.begin(), tail.end());
        measured.f0 = tail[tail.size() / 2];
    }

    const float f0 = measured.f0;

    {
        const double note = 12.0 * std::log2 (f0 / 440.0) + 69.0;
        measured.fineCents = (float) clampTo (100.0 * (note - std::round (note)), -100.0, 100.0);
    }

    // Pitch drop: an exponential fitted to the excess of the pitch over f0.
    {
        const double threshold = std::max (0.03 * f0, 2.0);
        LineFit fit;

        for (size_t i = 0; i < pitches.size(); ++i)
            if (pitches[i] - f0 >= threshold)
                fit.add (times[i] * 1000.0, std::log ((double) (pitches[i] - f0)));

        double slope = 0, intercept = 0;
        if (fit.count >= 3 && fit.solve (slope, intercept) && slope < -1e-5)
        {
            measured.pitchAmount = (float) clampTo (12.0 * std::log2 ((std::exp (intercept) + f0) / f0), 0.0, 48.0);
            measured.pitchTimeMs = (float) clampTo (-1.0 / slope, 1.0, 500.0);
        }
    }

    // Harmonic content: harmonics 2 to 6 against the fundamental, 50 ms in.
    {
        const int start = (int) std::min (sr * 0.05, (double) (n - frameSize));
        const float* window = x + start;
        const double fundamental = goertzel (window, sr, f0);
        double harmonicSum = 0.0;

        for (int k = 2; k <= 6; ++k)
            harmonicSum += goertzel (window, sr, (float) k * f0);

        if (fundamental > 1e-12)
            measured.harmonics = (float) clampTo (140.0 * std::sqrt (harmonicSum / fundamental), 0.0, 100.0);
    }

    // Tone: the share of the signal above a one-pole low-pass at 3 kHz (18849.557 = 2 pi x 3000).
    {
        const float c = 1.0f - std::exp (-18849.557f / (float) sr);
        float lp = 0.0f;
        double high = 0.0, all = 0.0;

        for (int i = 0; i < n; ++i)
        {
            lp = lp + (x[i] - lp) * c;
            high += std::abs (x[i] - lp);
            all += std::abs (x[i]);
        }

        const double r = all > 1e-9 ? high / all : 0.0;
        const double v = clampTo (3.0 * r, 0.0, 1.0);
        measured.toneHz = (float) clampTo (2000.0 * std::pow (9.0, v), 2000.0, 18000.0);
    }

    measured.valid = true;
    return measured;
}
} // namespace

CloneResult analyseCloneSample (const float* samples, int numSamples, double sampleRate, CloneBudget& budget)
{
    // Made at the first frame, once the rate is known to be usable; then reused for every frame.
    std::optional<BoundedPitchSearch> search;
    const auto result = analyse (samples, numSamples, sampleRate, [&] (const float* frame, std::int64_t framesToCome)
    {
        if (budget.isSpent())
            return 0.0f;
        if (! search)
            search.emplace (sampleRate, 25.0f, 500.0f, budget);
        return search->detect (frame, framesToCome);
    });

    return budget.isSpent() ? CloneResult() : result;
}

CloneResult analyseCloneSample (const float* samples, int numSamples, double sampleRate)
{
    CloneBudget budget;
    return analyseCloneSample (samples, numSamples, sampleRate, budget);
}

CloneResult analyseCloneSample (const float* samples, int numSamples, double sampleRate, DifferenceFunction difference)
{
    return analyse (samples, numSamples, sampleRate, [sampleRate, difference] (const float* frame, std::int64_t)
                    { return detectPitchYin (frame, sampleRate, 25.0f, 500.0f, difference); });
}
