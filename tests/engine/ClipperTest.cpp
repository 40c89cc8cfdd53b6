// Clipper: hard and tanh curves for given inputs, gains and ceilings.
#include <gtest/gtest.h>

#include "dsp/Clipper.h"

#include <cmath>

using namespace korvane;

TEST (Clipper, CurvesGiveTheirFormulaOutput)
{
    struct Case { int mode; float inputGain; float ceiling; float x; double expected; };

    // Expected: tanh (v / c) * c for mode 1, v limited to +-c for modes 0 and 2, v otherwise (v = x * gain).
    const Case cases[] = {
        { 1, 1.0f, 1.0f, 1.0f, 0.7615941559557649 },                   // tanh (1)
        { 1, 1.0f, 1.0f, -1.0f, -0.7615941559557649 },
        { 1, 1.0f, 1.0f, 0.0f, 0.0 },
        { 1, 1.0f, 0.5f, 0.25f, 0.5 * 0.46211715726000974 },           // 0.5 tanh (0.5)
        { 1, 2.0f, 0.5f, 0.25f, 0.5 * 0.7615941559557649 },            // gain 2 before the curve
        { 1, 1.0f, 0.2f, 10.0f, 0.2 },                                 // saturates at the ceiling
        { 1, 1.0f, 0.0001f, 1.0f, 0.0001 },                            // smallest ceiling the owner sets
        { 1, 1.0f, 1.0f, 1.0e30f, 1.0 },
        { 0, 1.0f, 1.0f, 2.0f, 1.0 },
        { 0, 1.0f, 1.0f, -2.0f, -1.0 },
        { 0, 1.0f, 1.0f, 0.5f, 0.5 },
        { 0, 4.0f, 0.8f, 0.5f, 0.8 },
        { 2, 1.0f, 0.3f, -0.7f, -0.3 },
        { 2, 1.0f, 0.3f, 0.29f, 0.29 },
        { 3, 2.0f, 0.1f, 0.75f, 1.5 },                                 // any other mode: gain only
        { -1, 1.0f, 0.1f, -5.0f, -5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " gain " << c.inputGain
                                         << " ceiling " << c.ceiling << " x " << c.x);
        Clipper clipper;
        clipper.mode = c.mode;
        clipper.inputGain = c.inputGain;
        clipper.ceiling = c.ceiling;
        EXPECT_NEAR (clipper.process (c.x), c.expected, 1.0e-6 * std::max (1.0, std::abs (c.expected)));
    }
}

TEST (Clipper, DefaultsAreUnityTanh)
{
    const Clipper clipper;
    EXPECT_EQ (clipper.mode, 1);
    EXPECT_EQ (clipper.inputGain, 1.0f);
    EXPECT_EQ (clipper.ceiling, 1.0f);
    EXPECT_NEAR (clipper.process (0.5f), 0.46211715726000974, 1.0e-6);
}
