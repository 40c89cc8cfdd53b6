// Measures a recorded kick drum and derives the voice settings that imitate it.
#include "CloneAnalysis.h"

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
constexpr int maxLag = 2046;     // keeps the highest sample read inside the frame

constexpr auto unitsPerCorrelation = PitchSearchCost::perCorrelation;
constexpr auto unitsPerDirectLag = PitchSearchCost::perDirectLag;
constexpr auto unitsPerDecidedLag = PitchSearchCost::perDecidedLag;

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

/** The detector's steps on the difference function d(t), given for tauMin / 2 <= t <= tauMax;
    norm is working memory. */
float yinFromDifferences (const double* diff, int tauMin, int tauMax, double sampleRate, std::vector<double>& norm)
{
    // Cumulative mean normalised difference, starting at the first computed lag.
    const int origin = std::max (1, tauMin / 2);
    norm.assign ((size_t) tauMax + 2, 1.0);
    double runningSum = 0.0;

    for (int t = origin; t <= tauMax; ++t)
    {
        runningSum += diff[t];
        norm[(size_t) t] = runningSum > 1e-12 ? (t - origin + 1) * diff[t] / runningSum : 1.0;
    }

    int tau = -1;

    for (int t = tauMin; t <= tauMax; ++t)
    {
        if (norm[(size_t) t] < 0.15)
        {
            tau = t;
            while (tau < tauMax && norm[(size_t) tau + 1] < norm[(size_t) tau])
                ++tau;
            break;
        }
    }

    if (tau < 0)
    {
        tau = tauMin;
        for (int t = tauMin + 1; t <= tauMax; ++t)
            if (norm[(size_t) t] < norm[(size_t) tau])
                tau = t;

        if (norm[(size_t) tau] > 0.6)
            return 0.0f;
    }

    double refined = tau;

    if (tau > tauMin && tau < tauMax)
    {
        const double before = norm[(size_t) tau - 1], at = norm[(size_t) tau], after = norm[(size_t) tau + 1];
        const double den = before - 2.0 * at + after;

        if (std::abs (den) > 1e-12)
            refined = tau + 0.5 * (before - after) / den;
    }

    return (float) (sampleRate / refined);
}

/** YIN on a frame whose difference function is first known only within bounds.

    The plain detector takes a few decisions on the normalised values d'(t) = k d(t) / S(t), with
    S(t) the running sum of d from the first lag: the first lag below 0.15 and the walk down to
    the dip, or the smallest value and the 0.6 test, then the parabola through the dip. Every
    operation behind d' (each addition to S, the test against 1e-12, the product and the
    quotient) rounds to nearest, and rounding to nearest never reverses the order of two values.
    So the same operations applied to the bounds of d give bounds of every d' the plain detector
    can compute, and a decision that holds over the whole of those ranges is the plain detector's
    decision. Where one does not hold, the lags it depends on are summed directly, which makes
    their bounds the exact value, and the decisions are taken again; when every lag up to a
    decision is exact, so is everything it compares. The result stands only when every value the
    parabola could give rounds to one and the same float: it is then the plain detector's result,
    bit for bit. A lag whose sum meets a NaN or an infinity comes exactly (NaN or infinity), and
    the comparisons treat a NaN as the plain detector's comparisons do: never below anything,
    nothing below it.

    The work is drawn from a budget: each frame's correlations, each round of decisions and each
    lag summed. Rounds and sums may use only what the budget holds beyond a reserve for the
    correlations of the frames still to come, and at most PitchSearchCost::maxSharpening in one
    analysis; when they would need more, the lags not summed
    yet take the midpoints of their bounds as their values and the plain detector's steps run
    on those. That is the plain detector's result wherever the midpoints settle the same
    decisions, and a result from values within the bounds of the true ones everywhere. */
class BoundedPitchSearch
{
public:
    BoundedPitchSearch (double sampleRate, float minHz, float maxHz, CloneBudget& budget)
        : sampleRate (sampleRate), tauMin (std::max (2, (int) (sampleRate / maxHz))),
          tauMax (std::min (maxLag, (int) (sampleRate / minHz))), firstLag (tauMin / 2), origin (std::max (1, tauMin / 2)),
          budget (budget)
    {
        if (tauMax > tauMin)
        {
            for (auto* v : { &lower, &upper, &normLow, &normHigh })
                v->resize ((size_t) tauMax + 1);
        }
    }

    /** detectPitchYin for one frame, keeping back the correlations of framesToCome more frames;
        0 when the budget cannot pay for this frame's correlations. The object keeps only
        working memory between frames. */
    float detect (const float* newFrame, std::int64_t framesToCome)
    {
        if (tauMax <= tauMin)
            return 0.0f;

        frame = newFrame;
        const int correlations = correlation.differenceBounds (frame, firstLag, tauMax, lower.data(), upper.data());

        if (! budget.spend (correlations * unitsPerCorrelation))
            return 0.0f;

        reserve = framesToCome * unitsPerCorrelation;
        const std::int64_t roundCost = (tauMax - origin + 1) * unitsPerDecidedLag;

        for (int round = 0;; ++round)
        {
            if (! draw (roundCost))
                return fromValuesKnown();

            normalise();
            Unsure unsure;
            const float f = decide (unsure);

            if (unsure.lag < 0)
                return f;

            // Exact values settle every decision, so sharpening always finds a lag to sum; if it
            // ever did not, every lag is summed and the plain detector's steps give the answer.
            if ((! sharpen (unsure, round) && ! sumDirectly (firstLag, tauMax)) || outOfWork)
                return fromValuesKnown();
        }
    }

private:
    /** The lags an undecided comparison looked at (other is -1 when it looked at one). */
    struct Unsure
    {
        int lag = -1, other = -1;
    };

    const double sampleRate;
    const int tauMin, tauMax, firstLag, origin;
    CloneBudget& budget;
    std::int64_t reserve = 0;               // kept back for the correlations of later frames
    bool outOfWork = false;                 // a draw beyond the reserve or the share failed
    std::int64_t sharpeningLeft = PitchSearchCost::maxSharpening; // for rounds and direct sums
    const float* frame = nullptr;
    LagCorrelation correlation;
    std::vector<double> lower, upper;       // d(t) lies in [lower[t], upper[t]]; equal once exact
    std::vector<double> normLow, normHigh;  // the same for d'(t)

    /** Draws work for rounds and direct sums, never touching the reserve nor going beyond the
        analysis's share for them. */
    bool draw (std::int64_t units)
    {
        if (outOfWork || budget.remainingWork() - reserve < units || units > sharpeningLeft)
            return outOfWork = true, false;

        sharpeningLeft -= units;

        return budget.spend (units);
    }

    /** The plain detector's steps on the values known: the exact ones, and for every lag not
        summed the midpoint of its bounds. With every lag exact, the plain detector's result. */
    float fromValuesKnown()
    {
        for (int t = firstLag; t <= tauMax; ++t)
            if (! exact (t))
                lower[(size_t) t] = upper[(size_t) t] = 0.5 * lower[(size_t) t] + 0.5 * upper[(size_t) t];

        return yinFromDifferences (lower.data(), tauMin, tauMax, sampleRate, normLow);
    }

    /** Bounds of d'(t) from those of d: S is smallest with every d at its lower bound, and d' is
        smallest with d low and S high. */
    void normalise()
    {
        double sumLow = 0.0, sumHigh = 0.0;

        for (int t = origin; t <= tauMax; ++t)
        {
            sumLow += lower[(size_t) t];
            sumHigh += upper[(size_t) t];
            const double k = t - origin + 1;
            double low = 1.0, high = 1.0;

            if (sumLow > 1e-12)
            {
                low = k * lower[(size_t) t] / sumHigh;
                high = k * upper[(size_t) t] / sumLow;
            }
            else if (sumHigh > 1e-12)
            {
                // The sum may lie on either side of 1e-12: d' is either 1 or the quotient, whose
                // divisor is then at least the next double above 1e-12.
                low = std::min (1.0, k * lower[(size_t) t] / sumHigh);
                high = std::max (1.0, k * upper[(size_t) t] / std::nextafter (1e-12, 1.0));
            }

            normLow[(size_t) t] = low;
            normHigh[(size_t) t] = high;
        }
    }

    /** The plain detector's steps on the bounds; sets unsure instead when one cannot be taken. */
    float decide (Unsure& unsure) const
    {
        int tau = -1;

        for (int t = tauMin; t <= tauMax && tau < 0; ++t)
        {
            if (normHigh[(size_t) t] < 0.15)
                tau = t;
            else if (normLow[(size_t) t] < 0.15)
                return unsure.lag = t, 0.0f;
        }

        if (tau >= 0)
        {
            // Walk down while d'(tau + 1) < d'(tau).
            while (tau < tauMax)
            {
                if (normHigh[(size_t) tau + 1] < normLow[(size_t) tau])
                    ++tau;
                else if (normLow[(size_t) tau + 1] < normHigh[(size_t) tau])
                    return unsure.lag = tau + 1, 0.0f;
                else
                    break;
            }
        }
        else
        {
            // When every d' is above 0.6, so is the smallest: no pitch, whichever lag it is at.
            // Frames without a dip (noise, a click, a constant) end here, however close their
            // values are to one another.
            bool allAbove = true;
            for (int t = tauMin; t <= tauMax && allAbove; ++t)
                allAbove = normLow[(size_t) t] > 0.6;

            if (allAbove)
                return 0.0f;

            // The plain detector keeps the first lag and replaces it by each later one below it:
            // the smallest d', the first of equal values. That is the lag with the lowest upper
            // bound when it lies below every earlier lag and not above any later one, whatever
            // the values within their bounds.
            tau = tauMin;
            bool anyNaN = false;
            for (int t = tauMin; t <= tauMax; ++t)
            {
                anyNaN = anyNaN || std::isnan (normLow[(size_t) t]);
                if (normHigh[(size_t) t] < normHigh[(size_t) tau])
                    tau = t;
            }

            if (anyNaN)
            {
                // A NaN (known exactly) is never below anything nor anything below it, so the
                // replacements are followed one by one as the plain detector makes them.
                tau = tauMin;
                for (int t = tauMin + 1; t <= tauMax; ++t)
                {
                    if (normHigh[(size_t) t] < normLow[(size_t) tau])
                        tau = t;
                    else if (normLow[(size_t) t] < normHigh[(size_t) tau])
                        return unsure.lag = t, unsure.other = tau, 0.0f;
                }
            }
            else
            {
                for (int t = tauMin; t <= tauMax; ++t)
                {
                    const bool settled = t < tau ? normLow[(size_t) t] > normHigh[(size_t) tau]
                                                 : t == tau || normLow[(size_t) t] >= normHigh[(size_t) tau];
                    if (! settled)
                        return unsure.lag = t, unsure.other = tau, 0.0f;
                }
            }

            if (normLow[(size_t) tau] > 0.6)
                return 0.0f;
            if (normHigh[(size_t) tau] > 0.6)
                return unsure.lag = tau, 0.0f;
        }

        if (! (tau > tauMin && tau < tauMax))
            return (float) (sampleRate / tau);

        // The parabola through d'(tau - 1), d'(tau), d'(tau + 1). Each operation is monotonic in
        // each operand, so its extremes lie at the ends of the operands' ranges.
        const size_t i = (size_t) tau;
        const double denLow = normLow[i - 1] - 2.0 * normHigh[i] + normLow[i + 1];
        const double denHigh = normHigh[i - 1] - 2.0 * normLow[i] + normHigh[i + 1];

        // A NaN (from a lag whose sum met a NaN or an infinity, known exactly) fails the test.
        if (std::isnan (denLow) || std::isnan (denHigh) || (denLow >= -1e-12 && denHigh <= 1e-12))
            return (float) (sampleRate / tau);
        if (! (denLow > 1e-12 || denHigh < -1e-12))
            return unsure.lag = tau, 0.0f;

        const double halfLow = 0.5 * (normLow[i - 1] - normHigh[i + 1]);
        const double halfHigh = 0.5 * (normHigh[i - 1] - normLow[i + 1]);
        const double corners[] = { halfLow / denLow, halfLow / denHigh, halfHigh / denLow, halfHigh / denHigh };
        const double refinedLow = tau + *std::min_element (std::begin (corners), std::end (corners));
        const double refinedHigh = tau + *std::max_element (std::begin (corners), std::end (corners));

        if (refinedLow == refinedHigh)
            return (float) (sampleRate / refinedLow);

        if (refinedLow > 0.0 || refinedHigh < 0.0)
        {
            const float highest = (float) (sampleRate / refinedLow);
            if (highest == (float) (sampleRate / refinedHigh))
                return highest;
        }

        return unsure.lag = tau, 0.0f;
    }

    /** Makes exact the lags around an undecided comparison; when they already are, every lag
        from the first one, so that the running sum is exact too. The neighbourhood grows with
        the rounds, so a frame needing many lags gets them in few rounds. */
    bool sharpen (Unsure unsure, int round)
    {
        const int reach = 2 << std::min (10, round / 4);

        for (const int lag : { unsure.lag, unsure.other })
            if (lag >= 0 && ! allExact (lag - 1, lag + 1))
                return sumDirectly (lag - reach, lag + reach);

        return sumDirectly (firstLag, std::max (unsure.lag, unsure.other) + 1);
    }

    /** Whether d(t) is known exactly (NaN only ever comes exactly). */
    bool exact (int t) const
    {
        return lower[(size_t) t] == upper[(size_t) t] || std::isnan (lower[(size_t) t]);
    }

    bool allExact (int from, int to) const
    {
        for (int t = std::max (from, firstLag); t <= std::min (to, tauMax); ++t)
            if (! exact (t))
                return false;
        return true;
    }

    /** Sums directly the lags from .. to (within the range) whose value is not exact yet, as far
        as the budget goes; false when it summed none. */
    bool sumDirectly (int from, int to)
    {
        to = std::min (to, tauMax);
        bool summed = false;

        for (int t = std::max (from, firstLag); t <= to;)
        {
            if (exact (t))
            {
                ++t;
                continue;
            }

            int end = t;
            while (end < to && ! exact (end + 1))
                ++end;

            if (! draw ((end - t + 1) * unitsPerDirectLag))
                return summed;

            LagCorrelation::directDifferenceFunction (frame, t, end, lower.data());
            std::copy (lower.begin() + t, lower.begin() + end + 1, upper.begin() + t);
            t = end + 1;
            summed = true;
        }

        return summed;
    }
};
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
