// Presence filter: a weighted sum of parallel peaking and shelving bands taken from an RC circuit.
#include "PresenceFilter.h"
#include "Units.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace korvane
{
namespace
{
    /** The analogue transfer function of fixed band j from the circuit values:
        (num[2] s^2 + num[1] s + num[0]) / (den[2] s^2 + den[1] s + den[0]).
        Returns the frequency the design is prewarped at (the peak's centre or the shelf's corner). */
    double circuitBand (int j, double num[3], double den[3]) noexcept
    {
        const double r1 = PresenceFilter::bandR1[j];
        const double r2 = PresenceFilter::bandR2[j];

        if (j < 4)
        {
            // Peaking band: 0.2 uF across R2, 2 uF with R1, 2.2 uF setting the boost.
            const double a = r2 * 2e-7;
            const double b = r1 * 2e-6;
            const double p = a * b;
            const double w0 = std::sqrt (p) / p;
            const double f0 = w0 * 0.15915494309189535;
            const double r = (r2 * 2.2e-6 + b) / (a + b);
            const double k = 1.0 / (w0 * (a + b));
            const double rr = r >= 1.0 ? r : 1.0 / r;
            const double w = f0 * twoPiDouble;
            const double n0 = f0 * f0 * k * 39.47841760435743;

            num[0] = n0;  num[1] = rr * w;  num[2] = k;
            den[0] = n0;  den[1] = w;       den[2] = k;

            if (r < 1.0)
                std::swap (num[1], den[1]); // a cut instead of a boost

            return f0;
        }

        // First-order high shelf from R1 and R2 with 2 uF.
        const double r = (r2 + r1) / r1;
        const double fc = 1.0 / (r1 * twoPiDouble * 2e-6);
        const double w = fc * twoPiDouble;
        const double rr = r >= 1.0 ? r : 1.0 / r;

        num[0] = w;  num[1] = r >= 1.0 ? rr : 1.0;   num[2] = 0.0;
        den[0] = w;  den[1] = r >= 1.0 ? 1.0 : rr;   den[2] = 0.0;
        return fc;
    }

    double analogueMagnitude (const double num[3], const double den[3], double omega) noexcept
    {
        const std::complex<double> s (0.0, omega);
        return std::abs ((num[2] * s * s + num[1] * s + num[0]) / (den[2] * s * s + den[1] * s + den[0]));
    }

    /* The sections used at the standard rates are magnitude-matched rather than bilinear: they have
       the analogue band's exact magnitude at 0 Hz and at half the rate (the bilinear transform
       pushes the analogue value at infinity to half the rate instead).

       First-order shelf: a first-order section is fixed by its gains g0 at 0 Hz and gN at half the
       rate plus one more frequency. That frequency is where the analogue gain is the geometric mean
       sqrt (g0 gN). This reproduces the 44100 Hz rows to the last digit. */
    BandBiquad matchedShelf (const double num[3], const double den[3], double rate) noexcept
    {
        const double g0 = num[0] / den[0];
        const double gN = analogueMagnitude (num, den, piDouble * rate);
        const double g2 = g0 * gN;
        const double wMatch = std::sqrt ((g2 * den[0] * den[0] - num[0] * num[0])
                                         / (num[1] * num[1] - g2 * den[1] * den[1]));
        const double tc = std::tan (0.5 * wMatch / rate) * std::sqrt (gN / g0);
        const double n = 1.0 / (tc + 1.0);
        return { (g0 * tc + gN) * n, (g0 * tc - gN) * n, (tc - 1.0) * n, 0.0, 0.0 };
    }

    /* Second-order peak: Orfanidis' peaking design with a prescribed gain at half the rate
       ("Digital parametric equalizer design with prescribed Nyquist-frequency gain", JAES 1997).
       It is exact at 0 Hz, at the centre and at half the rate; the bandwidth is the analogue one,
       taken where the gain is the arithmetic mean of the squared peak and 0 Hz gains. At 44100 Hz it
       lands within 7e-4 of the tabulated sections (within 2e-7 for the two lowest bands). */
    BandBiquad matchedPeak (const double num[3], const double den[3], double rate) noexcept
    {
        const double w0 = std::sqrt (den[0] / den[2]);
        const double g0 = num[0] / den[0];
        const double g = analogueMagnitude (num, den, w0);
        const double g1 = analogueMagnitude (num, den, piDouble * rate);
        const double gB = std::sqrt ((g * g + g0 * g0) * 0.5);

        // Analogue bandwidth at gain gB: with y = (w0^2 - w^2) / (w w0) the two band edges are
        // |y| w0 apart, and |H|^2 = (y^2 + (num1/num2 / w0)^2) / (y^2 + (den1/den2 / w0)^2).
        const double cn = num[1] / (num[2] * w0);
        const double cd = den[1] / (den[2] * w0);
        const double y = std::sqrt ((cn * cn - gB * gB * cd * cd) / (gB * gB - 1.0));
        const double dw = y * w0 / rate;
        const double wd = w0 / rate;

        const double f = std::abs (g * g - gB * gB);
        const double g00 = std::abs (g * g - g0 * g0);
        const double f00 = std::abs (gB * gB - g0 * g0);
        const double g01 = std::abs (g * g - g0 * g1);
        const double g11 = std::abs (g * g - g1 * g1);
        const double f01 = std::abs (gB * gB - g0 * g1);
        const double f11 = std::abs (gB * gB - g1 * g1);
        const double t = std::tan (wd * 0.5);
        const double w2 = std::sqrt (g11 / g00) * t * t;
        const double dW = (1.0 + std::sqrt (f00 / f11) * w2) * std::tan (dw * 0.5);
        const double c = f11 * dW * dW - 2.0 * w2 * (f01 - std::sqrt (f00 * f11));
        const double d = 2.0 * w2 * (g01 - std::sqrt (g00 * g11));
        const double a = std::sqrt ((c + d) / f);
        const double b = std::sqrt ((g * g * c + gB * gB * d) / f);
        const double n = 1.0 / (1.0 + w2 + a);

        return { (g1 + g0 * w2 + b) * n, -2.0 * (g1 - g0 * w2) * n, -2.0 * (1.0 - w2) * n,
                 (g1 - b + g0 * w2) * n, (1.0 + w2 - a) * n };
    }

    using StandardBiquads = std::array<std::array<BandBiquad, PresenceFilter::numFixedBands + PresenceFilter::numModes>,
                                        PresenceFilter::numStandardRates>;

    StandardBiquads makeStandardBiquads()
    {
        StandardBiquads sections {};

        // 44100 Hz: the reference sections.
        sections[0] = { {
            { 1.00687537888803, -1.9972800667872885, -1.9972533131085544, 0.990406573971237, 0.9972551991805327 },
            { 1.0277167689813853, -1.9894006180021913, -1.9889691635251077, 0.9617142687963426, 0.9889995833006443 },
            { 1.1119268659763568, -1.9629295000403755, -1.9561113446473526, 0.8514841718450177, 0.9565928824283518 },
            { 1.459416332591272, -1.9297287656582829, -1.829063229967869, 0.477613659169223, 0.8363644560700809 },
            { 8.229548988663502, -8.069096649903688, -0.8395476612401853, 0.0, 0.0 },
            { 9.724160125002705, -9.476726560663987, -0.7525664356612847, 0.0, 0.0 },
            { 8.681831724609733, -8.24530448862788, -0.5634727640181482, 0.0, 0.0 },
            { 7.092189248336945, -6.395000771741864, -0.30281152340491935, 0.0, 0.0 },
            { 4.932579559795894, -3.9479813384591202, -0.015401778663227516, 0.0, 0.0 },
            { 2.999757759677059, -1.8349225057992788, 0.1648352538777799, 0.0, 0.0 },
        } };

        // 48000, 88200 and 96000 Hz: the same matched designs worked out here.
        for (int r = 1; r < PresenceFilter::numStandardRates; ++r)
        {
            const double rate = PresenceFilter::standardRates[r];
            double num[3], den[3];

            for (int j = 0; j < PresenceFilter::numFixedBands; ++j)
            {
                circuitBand (j, num, den);
                sections[(size_t) r][(size_t) j] = j < 4 ? matchedPeak (num, den, rate) : matchedShelf (num, den, rate);
            }

            for (int m = 1; m <= PresenceFilter::numModes; ++m)
            {
                const double w = PresenceFilter::extraCorners[m] * twoPiDouble;
                const double shelfNum[3] = { w, 11.0, 0.0 };
                const double shelfDen[3] = { w, 1.0, 0.0 };
                sections[(size_t) r][(size_t) (PresenceFilter::numFixedBands + m - 1)] = matchedShelf (shelfNum, shelfDen, rate);
            }
        }

        return sections;
    }

    /* Only indices 0, 10 and 20 of the fixed bands' tapers are known (and only 10 is ever used).
       The steps in between follow the sixth band's taper: each half of a fixed taper is the
       sixth band's taper in the same half, mapped log-linearly onto the fixed band's end points. */
    std::array<std::array<double, PresenceFilter::numTaperSteps>, PresenceFilter::numFixedBands> makeFixedTaper()
    {
        constexpr double anchors[PresenceFilter::numFixedBands][3] = {
            { 0.0149541164, 0.0882314472, 1.30494618 },
            { 0.0123020492, 0.0856804936, 1.0461558 },
            { 0.0135323172, 0.0827562183, 1.19893443 },
            { 0.0127268208, 0.0770234286, 1.02679635 },
            { 0.0136640397, 0.0788809564, 1.19893443 },
        };

        const auto& e = PresenceFilter::extraTaper;
        std::array<std::array<double, PresenceFilter::numTaperSteps>, PresenceFilter::numFixedBands> taper {};

        for (size_t j = 0; j < taper.size(); ++j)
        {
            for (int i = 0; i < PresenceFilter::numTaperSteps; ++i)
            {
                const int lo = i <= 10 ? 0 : 10;
                const int hi = lo + 10;
                const double lowValue = anchors[j][lo / 10];
                const double highValue = anchors[j][hi / 10];
                const double t = std::log (e[i] / e[lo]) / std::log (e[hi] / e[lo]);
                taper[j][(size_t) i] = (i % 10 == 0) ? anchors[j][i / 10]
                                                     : lowValue * std::pow (highValue / lowValue, t);
            }
        }

        return taper;
    }
} // namespace

const double PresenceFilter::standardRates[numStandardRates] = { 44100.0, 48000.0, 88200.0, 96000.0 };
const double PresenceFilter::bandR1[numFixedBands] = { 8250.0, 2050.0, 511.0, 127.0, 64.9 };
const double PresenceFilter::bandR2[numFixedBands] = { 82500.0, 20500.0, 5110.0, 1270.0, 511.0 };

// 1 / (2 pi tau) for tau = 80, 40, 20, 9.4 and 4.4 us; index 0 is unused (no sixth band).
const double PresenceFilter::extraCorners[numModes + 1] = {
    0.0, 1989.436788648692, 3978.873577297384, 7957.747154594768, 16931.37692466972, 36171.57797543076
};

const double PresenceFilter::extraTaper[numTaperSteps] = {
    0.0105786193, 0.0105808414, 0.0106299696, 0.0114076194, 0.0131430831, 0.0154585112, 0.018694574,
    0.0250681471, 0.0384128429, 0.051913958,  0.0632591322, 0.0741562471, 0.0910464972, 0.111381955,
    0.15161626,   0.32876581,   0.383894235,  0.483367771,  0.628016472,  0.880540609,  0.896208584
};

const std::array<std::array<double, PresenceFilter::numTaperSteps>, PresenceFilter::numFixedBands>
    PresenceFilter::fixedTaper = makeFixedTaper();

const std::array<std::array<BandBiquad, PresenceFilter::numFixedBands + PresenceFilter::numModes>, PresenceFilter::numStandardRates>
    PresenceFilter::standardBiquads = makeStandardBiquads();

void PresenceFilter::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    reset();

    for (int j = 0; j < numFixedBands; ++j)
        designBand (j);

    mode = 0;
    designExtraBand (0);
    enabled = true;
    outputGain = 1.0;
    updateWeights();
}

void PresenceFilter::reset() noexcept
{
    for (auto& band : state)
        for (auto& channel : band)
            channel[0] = channel[1] = 0.0;
}

const BandBiquad* PresenceFilter::findStandardBiquad (int index) const noexcept
{
    for (int r = 0; r < numStandardRates; ++r)
        if (std::abs (rate - standardRates[r]) <= 0.5)
            return &standardBiquads[(size_t) r][(size_t) index];

    return nullptr;
}

void PresenceFilter::designBand (int band) noexcept
{
    if (const auto* standard = findStandardBiquad (band))
    {
        design[band] = *standard;
    }
    else
    {
        double num[3], den[3];
        const double prewarpHz = circuitBand (band, num, den);
        design[band] = bilinear (prewarpHz, num, den);
    }

    lattice[band] = toLattice (design[band]);
}

void PresenceFilter::designExtraBand (int newMode) noexcept
{
    if (newMode <= 0)
    {
        design[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    }
    else
    {
        const int m = std::min (newMode, numModes);

        if (const auto* standard = findStandardBiquad (numFixedBands + m - 1))
        {
            design[5] = *standard;
        }
        else
        {
            // A first-order high shelf rising by 11 (+20.8 dB) above the corner.
            const double f = extraCorners[m];
            const double w = f * twoPiDouble;
            const double num[3] = { w, 11.0, 0.0 };
            const double den[3] = { w, 1.0, 0.0 };
            design[5] = bilinear (f, num, den);
        }
    }

    lattice[5] = toLattice (design[5]);
}

BandBiquad PresenceFilter::bilinear (double prewarpHz, const double num[3], const double den[3]) const noexcept
{
    double k;

    if (prewarpHz > 0.0)
    {
        // Prewarping near half the rate would need an infinite tangent: the corner is held below it.
        const double limit = 0.49875 * rate;
        const double f = prewarpHz > limit ? limit : prewarpHz;
        k = f * twoPiDouble / std::tan (f * piDouble / rate);
    }
    else
    {
        k = 2.0 * rate;
    }

    if (num[2] == 0.0 && den[2] == 0.0)
    {
        const double n = 1.0 / (k * den[1] + den[0]);
        return { (k * num[1] + num[0]) * n, (num[0] - k * num[1]) * n, (den[0] - k * den[1]) * n, 0.0, 0.0 };
    }

    const double kk = k * k;
    const double n = 1.0 / (kk * den[2] + k * den[1] + den[0]);
    return { (kk * num[2] + k * num[1] + num[0]) * n,
             (2.0 * num[0] - 2.0 * kk * num[2]) * n,
             (2.0 * den[0] - 2.0 * kk * den[2]) * n,
             (kk * num[2] - k * num[1] + num[0]) * n,
             (kk * den[2] - k * den[1] + den[0]) * n };
}

LatticeBiquad PresenceFilter::toLattice (const BandBiquad& s) noexcept
{
    const double k2 = s.a2;
    const double k1 = s.a1 / (s.a2 + 1.0);

    double m[3][3] = { { 1.0, k1, s.a2 },
                       { -s.a2, -k1 * s.a2, 1.0 - s.a2 * s.a2 },
                       { -k1, 1.0 - k1 * k1, 0.0 } };
    const double c = s.b2 - s.a2 * s.b0;
    double r[3] = { s.b0, c, s.b1 - s.a1 * s.b0 - c * k1 };

    // Gauss-Jordan with partial pivoting; for first-order sections the pivoting steps around
    // the zero that a2 = 0 leaves on the diagonal.
    for (int j = 0; j < 3; ++j)
    {
        int pivot = j;

        for (int i = j + 1; i < 3; ++i)
            if (std::abs (m[i][j]) > std::abs (m[pivot][j]))
                pivot = i;

        if (pivot != j)
        {
            std::swap (m[pivot], m[j]);
            std::swap (r[pivot], r[j]);
        }

        for (int i = 0; i < 3; ++i)
        {
            if (i == j)
                continue;

            const double factor = m[i][j] / m[j][j];

            for (int col = 0; col < 3; ++col)
                m[i][col] -= factor * m[j][col];

            r[i] -= factor * r[j];
        }
    }

    return { k2, k1, r[0] / m[0][0], r[1] / m[1][1], r[2] / m[2][2] };
}

void PresenceFilter::updateWeights() noexcept
{
    // The owner keeps the indices in range; clamping keeps a stray index from reading outside the tables.
    for (int j = 0; j < numFixedBands; ++j)
        weight[j] = fixedTaper[(size_t) j][(size_t) std::clamp (weightIndex[j], 0, numTaperSteps - 1)];

    weight[5] = mode != 0 ? extraTaper[std::clamp (extraWeightIndex, 0, numTaperSteps - 1)] : 0.0;
}

void PresenceFilter::process (float* channelData) noexcept
{
    const double x = channelData[0];
    float sum = 0.0f;
    const int bands = mode > 0 ? numBands : numFixedBands;

    for (int j = 0; j < bands; ++j)
    {
        const auto& l = lattice[j];
        double& s1 = state[j][0][0];
        double& s2 = state[j][0][1];

        const double f1 = x - l.k2 * s1;
        const double f0 = f1 - l.k1 * s2;
        const double g2 = l.k2 * f1 + s1;
        const double g1 = l.k1 * f0 + s2;
        const double out = (l.v2 * g2 + l.v1 * g1) + l.v0 * f0;
        s1 = g1;
        s2 = f0;
        sum += (float) weight[j] * (float) out;
    }

    channelData[0] = sum * (float) outputGain;
}

template <int bands>
void PresenceFilter::runBands (float* samples, int numSamples) noexcept
{
    // The bands' states stay in registers over the run, and the weights are narrowed once.
    LatticeBiquad l[bands];
    double s1[bands], s2[bands];
    float w[bands];

    for (int j = 0; j < bands; ++j)
    {
        l[j] = lattice[j];
        s1[j] = state[j][0][0];
        s2[j] = state[j][0][1];
        w[j] = (float) weight[j];
    }

    const float gain = (float) outputGain;

    for (int n = 0; n < numSamples; ++n)
    {
        const double x = samples[n];
        float sum = 0.0f;

        for (int j = 0; j < bands; ++j)
        {
            const double f1 = x - l[j].k2 * s1[j];
            const double f0 = f1 - l[j].k1 * s2[j];
            const double g2 = l[j].k2 * f1 + s1[j];
            const double g1 = l[j].k1 * f0 + s2[j];
            const double out = (l[j].v2 * g2 + l[j].v1 * g1) + l[j].v0 * f0;
            s1[j] = g1;
            s2[j] = f0;
            sum += w[j] * (float) out;
        }

        samples[n] = sum * gain;
    }

    for (int j = 0; j < bands; ++j)
    {
        state[j][0][0] = s1[j];
        state[j][0][1] = s2[j];
    }
}

void PresenceFilter::processBlock (float* samples, int numSamples) noexcept
{
    if (mode > 0)
        runBands<numBands> (samples, numSamples);
    else
        runBands<numFixedBands> (samples, numSamples);
}
} // namespace korvane
