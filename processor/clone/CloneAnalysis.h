// Measures a recorded kick drum and derives the voice settings that imitate it.
#pragma once

#include "BoundedPitchSearch.h"
#include "CloneBudget.h"

/** What the analysis of a recorded kick found. When `valid` is false no other field is used; in a
    valid result a field whose measurement failed keeps its default. */
struct CloneResult
{
    bool valid = false;
    float f0 = 0.0f;               // Hz: median of the last third of the pitch track
    float fineCents = 0.0f;        // -100..100: distance of f0 from the nearest equal-tempered note
    float pitchAmount = 0.0f;      // semitones, 0..48: how far above f0 the pitch starts
    float pitchTimeMs = 60.0f;     // 1..500: time constant of the pitch drop
    float attackMs = 2.0f;         // 0.1..100: time to the envelope peak
    float decayMs = 500.0f;        // 20..2000: time for the envelope to fall by 60 dB
    float sustainPercent = 0.0f;   // 0..100: level at 60 % of the length, against the peak
    float clickPercent = 0.0f;     // 0..100: high-frequency content of the first 12 ms
    float harmonics = 0.0f;        // 0..100: harmonics 2 to 6 against the fundamental
    float toneHz = 12000.0f;       // 2000..18000: brightness as a low-pass frequency
};

/** Computes the YIN difference function d(t) of a frame into out[t] for firstLag <= t <= lastLag. */
using DifferenceFunction = void (*) (const float* frame, int firstLag, int lastLag, double* out);

/** Analyses one channel of samples; pure, no state.

    The pitch search draws its work from the budget: the correlations that bound every analysed
    frame's difference function, and the lags it sums directly where those bounds leave a
    decision open. Within the budget the result is that of the plain sums, bit for bit. Once
    what is left is needed for the bounds of the frames still to come, the open decisions of a
    frame are taken on the midpoints of the bounds of the lags not yet summed. When the budget
    cannot pay even for the bounds, the result is invalid and the budget spent: the file is
    refused as unreadable. The overload without a budget gives the analysis one of its own. */
CloneResult analyseCloneSample (const float* samples, int numSamples, double sampleRate, CloneBudget& budget);
CloneResult analyseCloneSample (const float* samples, int numSamples, double sampleRate);

/** YIN estimate of the fundamental of one 4096-sample frame; 0 when no lag is convincing. */
float detectPitchYin (const float* frame, double sampleRate, float minHz, float maxHz);

/** The same with its work drawn from a budget, as analyseCloneSample draws it for each frame;
    0, with the budget spent, when the budget cannot pay for the frame's correlations. */
float detectPitchYin (const float* frame, double sampleRate, float minHz, float maxHz, CloneBudget& budget);

/** The same two with the difference function given, so the fast correlation can be checked
    against the plain sum. */
CloneResult analyseCloneSample (const float* samples, int numSamples, double sampleRate, DifferenceFunction);
float detectPitchYin (const float* frame, double sampleRate, float minHz, float maxHz, DifferenceFunction);

/** Power at one frequency of a Hann-windowed 4096-sample window; 0 outside (0, 0.45 x rate). */
double goertzelPower (const float* window, double sampleRate, float frequencyHz);
