// Round trips: kicks rendered by the instrument with known settings, cloned back.
#include "CloneAnalysis.h"
#include "ProcessorTestHelpers.h"

using korvane::test::PreparedProcessor;

namespace
{
struct KickSettings
{
    int note;
    float fineCents;
    float pitchAmount;
    float pitchTimeMs;
    float decayMs;
    float clickPercent;
};

/** Renders three seconds of one held note at 44.1 kHz with every module off. */
std::vector<float> renderKick (const KickSettings& k)
{
    PreparedProcessor p (44100.0, 256, 1);
    p.setParam ("fine", k.fineCents);
    p.setParam ("pitch_amt", k.pitchAmount);
    p.setParam ("pitch_time", k.pitchTimeMs);
    p.setParam ("decay", k.decayMs);
    p.setParam ("click", k.clickPercent);
    p.setParam ("tone", 18000.0f);
    p.setParam ("level", -3.0f); // stays below the soft knee, so the envelope is not flattened
    return p.render (3 * 44100, { { 0, korvane::test::noteOn (k.note, 127) } });
}

CloneResult clone (const std::vector<float>& x) { return analyseCloneSample (x.data(), (int) x.size(), 44100.0); }
} // namespace

TEST (CloneRoundTrip, RecoversFineTuningAndDecay)
{
    // Frames count as voiced down to -34 dB, which the voice reaches at 0.57 x the decay time,
    // so the last third of the track starts near 0.38 x decay. For the pitch envelope to have
    // settled below 2 cents there, 0.38 x decay / pitch time must exceed ln (amount / 0.02):
    // every case keeps the decay at least 20 times the pitch time.
    const KickSettings cases[] = {
        { 33, 0.0f, 12.0f, 30.0f, 600.0f, 0.0f },
        { 28, 37.0f, 18.0f, 40.0f, 1200.0f, 0.0f },
        { 40, -25.0f, 8.0f, 20.0f, 400.0f, 20.0f },
        { 36, 12.0f, 24.0f, 50.0f, 1500.0f, 50.0f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << k.note << ", fine " << k.fineCents << ", decay " << k.decayMs);
        const auto r = clone (renderKick (k));
        ASSERT_TRUE (r.valid);

        // The last third of the pitch track is the settled note; YIN with parabolic refinement
        // resolves it to well under 0.2 % (3.5 cents), plus up to 2 cents of pitch envelope.
        const double expectedHz = 440.0 * std::pow (2.0, (k.note + k.fineCents * 0.01 - 69.0) / 12.0);
        EXPECT_NEAR (r.f0, expectedHz, 0.002 * expectedHz);
        EXPECT_NEAR (r.fineCents, k.fineCents, 4.5f);

        // The voice falls by 60 dB in the decay time. The analysis counts 44-sample blocks as
        // milliseconds (0.2 % long at 44.1 kHz), and the block peaks of a low sine ripple with
        // its zero crossings, which the fit over more than ten periods keeps within a few percent.
        EXPECT_NEAR (r.decayMs, k.decayMs * 44.1f / 44.0f, 0.06f * k.decayMs);

        // A held note with sustain 0 is a pure decay.
        EXPECT_EQ (r.sustainPercent, 0.0f);
        EXPECT_LT (r.attackMs, 8.0f);
    }
}

TEST (CloneRoundTrip, PitchDropFollowsTheEnvelope)
{
    // A 4096-sample frame (93 ms) averages the pitch over its window, so the measured drop is
    // smoothed and reads later than it happened: the recovered amount is smaller than the set
    // one, and the fitted time constant is of the same order. What must hold is the direction:
    // more pitch amount reads as more, a longer pitch time as longer.
    const auto shortDrop = clone (renderKick ({ 30, 0.0f, 12.0f, 100.0f, 1500.0f, 0.0f }));
    const auto longDrop = clone (renderKick ({ 30, 0.0f, 12.0f, 300.0f, 1500.0f, 0.0f }));
    const auto bigDrop = clone (renderKick ({ 30, 0.0f, 24.0f, 300.0f, 1500.0f, 0.0f }));
    const auto noDrop = clone (renderKick ({ 30, 0.0f, 0.0f, 60.0f, 1500.0f, 0.0f }));

    for (const auto* r : { &shortDrop, &longDrop, &bigDrop, &noDrop })
        ASSERT_TRUE (r->valid);

    EXPECT_EQ (noDrop.pitchAmount, 0.0f);
    EXPECT_EQ (noDrop.pitchTimeMs, 60.0f);

    EXPECT_GT (shortDrop.pitchAmount, 1.0f);
    EXPECT_LT (shortDrop.pitchAmount, 12.0f);
    EXPECT_GT (longDrop.pitchTimeMs, shortDrop.pitchTimeMs);
    EXPECT_GT (bigDrop.pitchAmount, longDrop.pitchAmount);

    // Within a factor of two of the set time constant.
    EXPECT_GT (longDrop.pitchTimeMs, 150.0f);
    EXPECT_LT (longDrop.pitchTimeMs, 600.0f);
}

TEST (CloneRoundTrip, ClickGrowsWithTheClickLevel)
{
    // The click is differenced noise in the first milliseconds; its share of sample-to-sample
    // change rises with its level, while a clean low sine changes too little to register.
    const auto none = clone (renderKick ({ 33, 0.0f, 0.0f, 60.0f, 600.0f, 0.0f }));
    const auto some = clone (renderKick ({ 33, 0.0f, 0.0f, 60.0f, 600.0f, 20.0f }));
    const auto lots = clone (renderKick ({ 33, 0.0f, 0.0f, 60.0f, 600.0f, 80.0f }));

    EXPECT_EQ (none.clickPercent, 0.0f);
    EXPECT_GT (some.clickPercent, 0.0f);
    EXPECT_GT (lots.clickPercent, some.clickPercent);
}
