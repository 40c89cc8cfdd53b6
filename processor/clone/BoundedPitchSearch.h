// YIN's pitch decision on a frame whose difference function is first known only within bounds.
#pragma once

#include "CloneBudget.h"
#include "LagCorrelation.h"

#include <cstdint>
#include <vector>

/** What the pitch search draws from a budget, in work units (about a nanosecond each in a
    Release build, measured at 44.1 and 192 kHz): each correlation that bounds a frame's
    difference function, each lag summed directly (2048 squared differences), and each lag of a
    round of decisions on the bounds. */
struct PitchSearchCost
{
    static constexpr std::int64_t perCorrelation = 100'000;
    static constexpr std::int64_t perDirectLag = 650;
    static constexpr std::int64_t perDecidedLag = 8;

    // At most this much of one analysis goes to rounds of decisions and direct sums, whatever
    // the budget holds beyond it: the bounds leave few lags open in real kicks (a noisy 4 s file
    // at 192 kHz uses 22 million), and samples whose bounds settle nothing would otherwise spend
    // the whole budget on sums.
    static constexpr std::int64_t maxSharpening = 60'000'000;
};

/** The detector's steps on the difference function d(t), given for tauMin / 2 <= t <= tauMax;
    norm is working memory. */
float yinFromDifferences (const double* diff, int tauMin, int tauMax, double sampleRate, std::vector<double>& norm);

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
    BoundedPitchSearch (double sampleRate, float minHz, float maxHz, CloneBudget& budget);

    /** detectPitchYin for one frame, keeping back the correlations of framesToCome more frames;
        0 when the budget cannot pay for this frame's correlations. The object keeps only
        working memory between frames. */
    float detect (const float* newFrame, std::int64_t framesToCome);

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
    bool draw (std::int64_t units);

    /** The plain detector's steps on the values known: the exact ones, and for every lag not
        summed the midpoint of its bounds. With every lag exact, the plain detector's result. */
    float fromValuesKnown();

    /** Bounds of d'(t) from those of d: S is smallest with every d at its lower bound, and d' is
        smallest with d low and S high. */
    void normalise();

    /** The plain detector's steps on the bounds; sets unsure instead when one cannot be taken. */
    float decide (Unsure& unsure) const;

    /** Makes exact the lags around an undecided comparison; when they already are, every lag
        from the first one, so that the running sum is exact too. The neighbourhood grows with
        the rounds, so a frame needing many lags gets them in few rounds. */
    bool sharpen (Unsure unsure, int round);

    /** Whether d(t) is known exactly (NaN only ever comes exactly). */
    bool exact (int t) const;

    bool allExact (int from, int to) const;

    /** Sums directly the lags from .. to (within the range) whose value is not exact yet, as far
        as the budget goes; false when it summed none. */
    bool sumDirectly (int from, int to);
};
