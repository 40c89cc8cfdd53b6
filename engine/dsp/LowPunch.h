// Low-end punch: two heavily damped state-variable low-passes that add or remove low end.
#pragma once

namespace korvane
{
/** Section one (damping 20) is added by `boost`, section two (damping 8.33) taken away by `cut`.
    With such damping each behaves like a gentle first-order low-pass at its lower pole,
    about 0.05 x its corner for section one and 0.12 x its corner for section two. */
struct LowPunch
{
    static constexpr int numModes = 6;
    static const double punchCorner1[numModes];   // Hz, section one
    static const double punchCorner2[numModes];   // Hz, section two

    // Settings, written by the owner.
    double rate = 44100.0;
    int mode = 2;             // 0 to 5, picks a pair of corners; call updateCoefficients after changing it
    double boost = 0.0;       // weight of section one's output
    double cut = 0.0;         // weight of section two's output

    // Coefficients, derived from mode and rate.
    double sec1C1 = 0.0, sec1C2 = 0.0, sec1C3 = 0.0;
    double sec2C1 = 0.0, sec2C2 = 0.0, sec2C3 = 0.0;

    // State.
    double sec1Ic1 = 0.0, sec1Ic2 = 0.0;
    double sec2Ic1 = 0.0, sec2Ic2 = 0.0;

    /** Sets the rate (44100 when the given one is not positive), mode 2, its coefficients, and clears the states. */
    void prepare (double sampleRate) noexcept;

    /** Clears the four section states; coefficients and settings stay. */
    void reset() noexcept;

    /** Recomputes both sections for the current mode and rate; the states carry over. */
    void updateCoefficients() noexcept;

    /** One trapezoidal state-variable low-pass step; returns the low-pass output. */
    static double stepSection (double x, double c1, double c2, double c3, double& ic1, double& ic2) noexcept
    {
        const double v3 = x - ic2;
        const double v1 = c1 * ic1 + c2 * v3;
        const double v2 = ic2 + c2 * ic1 + c3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return v2;
    }

    /** Runs both sections on x and returns x + boost * lowpass1 - cut * lowpass2. */
    double process (double x) noexcept
    {
        const double lp1 = stepSection (x, sec1C1, sec1C2, sec1C3, sec1Ic1, sec1Ic2);
        const double lp2 = stepSection (x, sec2C1, sec2C2, sec2C3, sec2Ic1, sec2Ic2);
        return x + lp1 * boost - lp2 * cut;
    }
};
} // namespace korvane
