#!/usr/bin/env python3
"""Checks a rendered WAV file: silence before a note, then a steady sine of the note's pitch and level.

The expected sine is Korvane's voice held at full sustain once the pitch sweep has died away:
frequency 440 * 2^((note - 69) / 12) Hz, amplitude (0.25 + 0.75 * velocity / 127) times the gains
of the output stage's tone low-pass (12 kHz, damping 1/sqrt(2)) and DC blocker (pole 0.9995) at
that frequency. The host's fader, panner and master bus stay at unity, so the default level
tolerance (0.1 dB) only has to cover the oversampler's passband (flat to about 1e-6 below 2 kHz)
and 24-bit quantisation. Exits with status 0 when every check passes, 1 otherwise.
"""
import argparse
import cmath
import math
import sys
import wave


def read_wav(path):
    """Returns (rate, channels as lists of floats in -1..1) for 16-, 24- or 32-bit PCM WAV files."""
    with wave.open(path, "rb") as w:
        rate, channels, width, frames = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()
        data = w.readframes(frames)
    scale = float(1 << (8 * width - 1))
    step = width * channels
    out = [[] for _ in range(channels)]
    for frame in range(frames):
        base = frame * step
        for ch in range(channels):
            at = base + ch * width
            out[ch].append(int.from_bytes(data[at:at + width], "little", signed=True) / scale)
    return rate, out


def measure_frequency(x, rate):
    """Frequency from the first and last rising zero crossing, each placed by linear interpolation."""
    first = last = None
    crossings = 0
    for i in range(1, len(x)):
        if x[i - 1] < 0.0 <= x[i]:
            at = (i - 1) + x[i - 1] / (x[i - 1] - x[i])
            first = at if first is None else first
            last = at
            crossings += 1
    return 0.0 if crossings < 2 else (crossings - 1) * rate / (last - first)


def fit_amplitude(x, frequency, rate):
    """Amplitude of the best least-squares fit a*sin + b*cos + c at the given frequency."""
    m = [[0.0] * 3 for _ in range(3)]
    r = [0.0] * 3
    w = 2.0 * math.pi * frequency / rate
    for i, v in enumerate(x):
        basis = (math.sin(w * i), math.cos(w * i), 1.0)
        for row in range(3):
            r[row] += basis[row] * v
            for col in range(3):
                m[row][col] += basis[row] * basis[col]
    for pivot in range(3):
        for row in range(pivot + 1, 3):
            f = m[row][pivot] / m[pivot][pivot]
            for col in range(pivot, 3):
                m[row][col] -= f * m[pivot][col]
            r[row] -= f * r[pivot]
    coeff = [0.0] * 3
    for row in (2, 1, 0):
        coeff[row] = (r[row] - sum(m[row][col] * coeff[col] for col in range(row + 1, 3))) / m[row][row]
    return math.hypot(coeff[0], coeff[1])


def expected_amplitude(frequency, velocity, rate):
    # Trapezoidal state-variable low-pass: bilinear transform of 1 / (s^2 + k s + 1), pre-warped at the cut-off.
    t = math.tan(math.pi * frequency / rate) / math.tan(math.pi * 12000.0 / rate)
    tone = 1.0 / abs(complex(1.0 - t * t, 0.70710677 * t))
    # DC blocker y[n] = x[n] - x[n-1] + 0.9995 y[n-1].
    z = cmath.exp(-2j * math.pi * frequency / rate)
    dc = abs((1.0 - z) / (1.0 - 0.9995 * z))
    return (0.25 + 0.75 * velocity / 127.0) * tone * dc


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("wav")
    parser.add_argument("--note", type=int, required=True)
    parser.add_argument("--velocity", type=int, required=True)
    parser.add_argument("--note-on", type=float, required=True, help="seconds")
    parser.add_argument("--from", dest="start", type=float, required=True, help="window start, seconds")
    parser.add_argument("--to", dest="end", type=float, required=True, help="window end, seconds")
    parser.add_argument("--cents", type=float, default=0.5, help="pitch tolerance")
    parser.add_argument("--db", type=float, default=0.1, help="level tolerance")
    args = parser.parse_args()

    rate, channels = read_wav(args.wav)
    failures = []
    left = channels[0]
    start, end = int(args.start * rate), int(args.end * rate)
    if len(left) < end:
        print(f"FAIL: {args.wav} holds {len(left) / rate:.3f} s, the window needs {args.end} s")
        return 1

    # Before the note (less a few milliseconds for the plug-in's latency and compensation) nothing sounds.
    before = max(abs(v) for v in left[: max(1, int((args.note_on - 0.005) * rate))])
    print(f"peak before the note: {before:.3g}")
    if before > 1e-4:
        failures.append("sound before the note")

    window = left[start:end]
    expected_hz = 440.0 * 2.0 ** ((args.note - 69) / 12.0)
    measured_hz = measure_frequency(window, rate)
    cents = 1200.0 * math.log2(measured_hz / expected_hz) if measured_hz > 0 else float("inf")
    print(f"frequency: {measured_hz:.4f} Hz, expected {expected_hz:.4f} Hz ({cents:+.3f} cents)")
    if abs(cents) > args.cents:
        failures.append("pitch")

    expected = expected_amplitude(expected_hz, args.velocity, rate)
    measured = fit_amplitude(window, expected_hz, rate)
    db = 20.0 * math.log10(measured / expected) if measured > 0 else float("-inf")
    print(f"amplitude: {measured:.6f}, expected {expected:.6f} ({db:+.4f} dB)")
    if abs(db) > args.db:
        failures.append("level")

    for ch in range(1, len(channels)):
        difference = max(abs(a - b) for a, b in zip(left, channels[ch]))
        print(f"channel {ch + 1} differs from channel 1 by at most {difference:.3g}")
        if difference > 1e-6:
            failures.append(f"channel {ch + 1}")

    if failures:
        print("FAIL: " + ", ".join(failures))
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
