#!/usr/bin/env python3
"""Renders the same cases through the Linux bundle and the Windows bundle (under Wine) and compares
them sample by sample.

Cases: the default sound, every factory program and every module switched on, each playing one
short phrase (notes, a legato glide, the modulation wheel, pitch bend and a release). The default
sound must match within 1e-6 and every other case within 1e-4 at its peak; where a quantising
module (bit crush, downsample) is on, one last-bit difference before it can become a whole step,
so those cases must match within 1e-5 RMS instead.

Usage: compare-platforms.py --linux-render R --linux-bundle B --windows-render R.exe
                            --windows-bundle B --out DIR [--jobs N] [--wine wine]
"""
import argparse
import array
import concurrent.futures
import math
import os
import re
import struct
import subprocess
import sys
import time

RATE = 48000
MODULE_SLOTS = 40
QUANTISING_MODULES = ("Bit Crush On = On", "Downsample On = On")
DEFAULT_PEAK, CASE_PEAK, QUANTISED_RMS = 1e-6, 1e-4, 1e-5


def write_phrase(path):
    """A one-track MIDI file (480 ticks per beat at 120 BPM: 960 ticks a second)."""
    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(out)

    def at(seconds):
        return round(seconds * 960)

    events = [
        (at(0.00), bytes([0x90, 36, 110])),
        (at(0.30), bytes([0x90, 43, 100])),  # overlaps the first note: a legato glide
        (at(0.35), bytes([0x80, 36, 0])),
        (at(1.00), bytes([0x80, 43, 0])),    # release
        (at(1.20), bytes([0x90, 31, 127])),
        (at(1.60), bytes([0x80, 31, 0])),
    ]
    for i in range(10):  # modulation wheel up and back
        events.append((at(0.35 + 0.05 * i), bytes([0xB0, 1, round(127 * i / 9)])))
    events.append((at(0.9), bytes([0xB0, 1, 0])))
    for i in range(9):  # pitch bend up two semitones and back
        bend = 8192 + round(8191 * math.sin(math.pi * i / 8))
        events.append((at(0.55 + 0.04 * i), bytes([0xE0, bend & 0x7F, bend >> 7])))
    events.sort(key=lambda e: e[0])

    track, last = b"", 0
    for tick, message in events:
        track += vlq(tick - last) + message
        last = tick
    track += vlq(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def read_float_wav(path):
    """The samples of a 32-bit float WAV file, interleaved."""
    with open(path, "rb") as f:
        data = f.read()
    pos, samples = 12, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            bits = struct.unpack("<H", data[pos + 22:pos + 24])[0]
            if bits != 32:
                raise ValueError(f"{path}: {bits}-bit samples, expected 32-bit floats")
        if chunk == b"data":
            samples = array.array("f", data[pos + 8:pos + 8 + size])
        pos += 8 + size + (size & 1)
    if samples is None:
        raise ValueError(f"{path}: no data chunk")
    return samples


def cases():
    yield "default", "default", []
    for program in range(250):
        yield "program", f"program-{program:03d}", ["--program", str(program)]
    every_module = []
    for slot in range(MODULE_SLOTS):
        every_module += ["--set", f"mod{slot}_on=1"]
    yield "every module", "every-module", every_module


def render_batch(command, cases, batch_file):
    """Renders the cases (name, arguments) in one run of the render tool; returns each case's
    output. A process per case would cost more than the rendering, under Wine most of all."""
    with open(batch_file, "w") as f:
        for _, arguments in cases:
            f.write("\t".join(arguments) + "\n")
    result = subprocess.run(command + ["--batch", batch_file],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    with open(batch_file + ".log", "w") as f:
        f.write(result.stdout)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} --batch {batch_file} failed:\n{result.stdout[-2000:]}")
    outputs = re.split(r"^== case \d+\r?$", result.stdout, flags=re.MULTILINE)[1:]
    if len(outputs) != len(cases):
        raise RuntimeError(f"{batch_file}: {len(outputs)} outputs for {len(cases)} cases")
    return {name: output for (name, _), output in zip(cases, outputs)}


def main():
    parser = argparse.ArgumentParser()
    for option in ("--linux-render", "--linux-bundle", "--windows-render", "--windows-bundle", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--wine", default="wine")
    args = parser.parse_args()

    os.makedirs(os.path.join(args.out, "linux"), exist_ok=True)
    os.makedirs(os.path.join(args.out, "windows"), exist_ok=True)
    phrase = os.path.join(args.out, "phrase.mid")
    write_phrase(phrase)

    common = ["--midi", phrase, "--rate", str(RATE), "--block", "512", "--tail", "0.6", "--bits", "32"]
    sides = {
        "linux": [args.linux_render, "--plugin", args.linux_bundle, "--list"] + common,
        "windows": [args.wine, args.windows_render, "--plugin", args.windows_bundle] + common,
    }
    all_cases = list(cases())
    batches = []
    for side, command in sides.items():
        side_cases = [(name, settings + [os.path.join(args.out, side, name + ".wav")])
                      for _, name, settings in all_cases]
        for job in range(args.jobs):
            batch_file = os.path.join(args.out, side, f"batch-{job}.txt")
            batches.append((side, command, side_cases[job::args.jobs], batch_file))

    started = time.monotonic()
    listings = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(render_batch, command, chunk, batch_file): side
                   for side, command, chunk, batch_file in batches if chunk}
        for future in concurrent.futures.as_completed(futures):
            outputs = future.result()
            if futures[future] == "linux":
                listings.update(outputs)
    print(f"rendered {len(all_cases)} cases on each platform in {time.monotonic() - started:.0f} s")

    results, failures = [], []
    for family, name, _ in all_cases:
        linux = read_float_wav(os.path.join(args.out, "linux", name + ".wav"))
        windows = read_float_wav(os.path.join(args.out, "windows", name + ".wav"))
        if len(linux) != len(windows):
            failures.append(f"{name}: {len(linux)} samples on Linux, {len(windows)} on Windows")
            continue
        peak, square, worst = 0.0, 0.0, 0
        for i, (a, b) in enumerate(zip(linux, windows)):
            d = abs(a - b)
            square += d * d
            if d > peak:
                peak, worst = d, i
        rms = math.sqrt(square / max(1, len(linux)))
        quantised = any(flag in listings[name] for flag in QUANTISING_MODULES)
        if family == "default":
            ok, rule = peak <= DEFAULT_PEAK, f"peak <= {DEFAULT_PEAK:g}"
        elif quantised:
            ok, rule = rms < QUANTISED_RMS, f"rms < {QUANTISED_RMS:g} (quantising module)"
        else:
            ok, rule = peak <= CASE_PEAK, f"peak <= {CASE_PEAK:g}"
        results.append((family, name, peak, rms, worst, rule, ok))
        if not ok:
            failures.append(f"{name}: peak {peak:.3g} at sample {worst}, rms {rms:.3g}; needs {rule}")

    def show(row):
        family, name, peak, rms, worst, rule, ok = row
        peak_db = 20 * math.log10(peak) if peak > 0 else float("-inf")
        print(f"  {name:<14} peak {peak:9.3g} ({peak_db:6.1f} dBFS) at sample {worst:>6}, "
              f"rms {rms:9.3g}  [{rule}] {'ok' if ok else 'FAILED'}")

    print("largest Linux/Windows difference per family:")
    for family in ("default", "program", "every module"):
        rows = [r for r in results if r[0] == family]
        if rows:
            show(max(rows, key=lambda r: r[2]))
    print("largest differences of all cases:")
    for row in sorted(results, key=lambda r: r[2], reverse=True)[:10]:
        show(row)
    quantised = [r for r in results if "quantising" in r[5]]
    if quantised:
        print(f"largest RMS difference of the {len(quantised)} cases with a quantising module:")
        show(max(quantised, key=lambda r: r[3]))

    if failures:
        print(f"{len(failures)} of {len(all_cases)} cases differ beyond their limits:")
        for line in failures:
            print("  " + line)
        return 1
    print(f"all {len(all_cases)} cases match")
    return 0


if __name__ == "__main__":
    sys.exit(main())
