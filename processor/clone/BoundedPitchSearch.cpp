// YIN's pitch decision on a frame whose difference function is first known only within bounds.
#include "BoundedPitchSearch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxLag = LagCorrelation::maxLag;
constexpr auto unitsPerCorrelation = PitchSearchCost::perCorrelation;
constexpr auto unitsPerDirectLag = PitchSearchCost::perDirectLag;
constexpr auto unitsPerDecidedLag = PitchSearchCost::perDecidedLag;
} // namespace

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

BoundedPitchSearch::BoundedPitchSearch (double sampleRate, float minHz, float maxHz, CloneBudget& budget)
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

float BoundedPitchSearch::detect (const float* newFrame, std::int64_t framesToCome)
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

bool BoundedPitchSearch::draw (std::int64_t units)
{
    if (outOfWork || budget.remainingWork() - reserve < units || units > sharpeningLeft)
        return outOfWork = true, false;

    sharpeningLeft -= units;

    return budget.spend (units);
}

float BoundedPitchSearch::fromValuesKnown()
{
    for (int t = firstLag; t <= tauMax; ++t)
        if (! exact (t))
            lower[(size_t) t] = upper[(size_t) t] = 0.5 * lower[(size_t) t] + 0.5 * upper[(size_t) t];

    return yinFromDifferences (lower.data(), tauMin, tauMax, sampleRate, normLow);
}

void BoundedPitchSearch::normalise()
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

float BoundedPitchSearch::decide (Unsure& unsure) const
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

bool BoundedPitchSearch::sharpen (Unsure unsure, int round)
{
    const int reach = 2 << std::min (10, round / 4);

    for (const int lag : { unsure.lag, unsure.other })
        if (lag >= 0 && ! allExact (lag - 1, lag + 1))
            return sumDirectly (lag - reach, lag + reach);

    return sumDirectly (firstLag, std::max (unsure.lag, unsure.other) + 1);
}

bool BoundedPitchSearch::exact (int t) const
{
    return lower[(size_t) t] == upper[(size_t) t] || std::isnan (lower[(size_t) t]);
}

bool BoundedPitchSearch::allExact (int from, int to) const
{
    for (int t = std::max (from, firstLag); t <= std::min (to, tauMax); ++t)
        if (! exact (t))
            return false;
    return true;
}

bool BoundedPitchSearch::sumDirectly (int from, int to)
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
