// Measures the frequency and amplitude of a steady tone in rendered audio, for the hosted tests.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace korvane::test
{
/** Frequency from the first and last rising zero crossing in the span, each placed by linear
    interpolation between the samples around it; 0 when there are fewer than two crossings. */
inline double measureFrequency (const float* x, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto at = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);

            if (crossings == 0)
                first = at;

            last = at;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

/** Amplitude of the sinusoid of the given frequency in the span: a least-squares fit of
    a·sin + b·cos + c, which ignores an offset and is exact over any span length. */
inline double fitSineAmplitude (const float* x, int numSamples, double frequency, double sampleRate)
{
    // Normal equations of the three-term fit, accumulated in double.
    double m[3][3] = {}, r[3] = {};

    for (int i = 0; i < numSamples; ++i)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        const double basis[3] = { std::sin (w), std::cos (w), 1.0 };

        for (int row = 0; row < 3; ++row)
        {
            r[row] += basis[row] * x[i];

            for (int col = 0; col < 3; ++col)
                m[row][col] += basis[row] * basis[col];
        }
    }

    // Gaussian elimination; the matrix is symmetric positive definite for any span of a few samples.
    for (int pivot = 0; pivot < 3; ++pivot)
    {
        for (int row = pivot + 1; row < 3; ++row)
        {
            const auto f = m[row][pivot] / m[pivot][pivot];

            for (int col = pivot; col < 3; ++col)
                m[row][col] -= f * m[pivot][col];

            r[row] -= f * r[pivot];
        }
    }

    double coeff[3] = {};

    for (int row = 2; row >= 0; --row)
    {
        auto sum = r[row];

        for (int col = row + 1; col < 3; ++col)
            sum -= m[row][col] * coeff[col];

        coeff[row] = sum / m[row][row];
    }

    return std::hypot (coeff[0], coeff[1]);
}

/** Root mean square of a span. */
inline double rms (const float* x, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) x[i] * x[i];

    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

/** Gain of the framework's oversampler (one channel, four times in two half-band polyphase IIR
    stages, maximum quality, fractional latency) for a steady sine through up- and down-sampling,
    measured on the framework class itself. */
inline double oversamplerRoundTripGain (double frequency, double sampleRate)
{
    constexpr int blockSize = 512;
    const int numSamples = (int) sampleRate; // one second; the filters settle within a few ms
    juce::dsp::Oversampling<float> oversampling (1, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampling.initProcessing (blockSize);

    juce::AudioBuffer<float> signal (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate)));

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        juce::dsp::AudioBlock<float> block (signal.getArrayOfWritePointers(), 1, (size_t) start, (size_t) length);
        oversampling.processSamplesUp (block);
        oversampling.processSamplesDown (block);
    }

    const int settled = numSamples / 2;
    return fitSineAmplitude (signal.getReadPointer (0, settled), numSamples - settled, frequency, sampleRate) / 0.5;
}

/** Gain at a frequency of a trapezoidal state-variable low-pass with the given cut-off and damping:
    the analogue 1 / (s² + k·s + 1) through the bilinear transform pre-warped at the cut-off. */
inline double svfLowPassGain (double frequency, double cutoff, double damping, double sampleRate)
{
    const auto t = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate)
                 / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    return 1.0 / std::abs (std::complex<double> (1.0 - t * t, damping * t));
}

/** Gain at a frequency of the one-pole DC blocker y[n] = x[n] − x[n−1] + r·y[n−1]. */
inline double dcBlockerGain (double frequency, double r, double sampleRate)
{
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    return std::abs ((1.0 - z) / (1.0 - r * z));
}
} // namespace korvane::test
