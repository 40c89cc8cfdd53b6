#!/usr/bin/env python3
"""Renders the same cases through two Korvane bundles and compares the output samples.

  compare_renders.py files A.wav B.wav
      Compares two WAV files: bit-identical or not, and by how much they differ.

  compare_renders.py programs --before A.vst3 --after B.vst3 [--rate 48000] [--block 512]
      Every factory program with the renderer's demo MIDI; lists the programs whose output
      differs, with the peak difference in dB relative to full scale and to the program's peak.

  compare_renders.py suite --before A.vst3 --after B.vst3 [--rates ...] [--blocks ...]
      Every factory program with the demo MIDI at 48 kHz, block 512, and with a short phrase
      (held and short notes, pitch bend, mod wheel) at the highest rate given, block 64; every
      tenth program and every module switched on alone at several knob settings, with the
      phrase, at every rate and block size given. Exits 1 when any case differs by a single bit.

The renderer is build/tools/render/korvane_render unless --render names another; it is only
the host, so either bundle may be rendered with it. Renders go to a scratch folder (--work).
Uses only the standard library.
"""

import argparse
import array
import concurrent.futures
import math
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_RENDER = os.path.join(ROOT, "build", "tools", "render", "korvane_render")

NUM_PROGRAMS = 250
NUM_SLOTS = 40

# Knob settings (percent) for the module sweep: two corners and two inner points.
KNOB_SETTINGS = [(0, 0), (100, 100), (5, 100), (75, 25)]

# Every this many programs is rendered at every rate and block size.
PROGRAM_STEP = 10


# --- WAV ----------------------------------------------------------------------------------------
def read_wav(path):
    """Returns (rate, channels, raw sample bytes, samples as floats in an array)."""
    with open(path, "rb") as f:
        data = f.read()

    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")

    pos, fmt, raw = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == 0xFFFE and len(body) >= 26:
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif cid == b"data":
            raw = body
        pos += 8 + size + (size & 1)

    if fmt is None or raw is None:
        raise ValueError(path + ": no fmt or data chunk")

    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        samples = array.array("f")
        samples.frombytes(raw)
    elif tag == 1 and bits in (16, 24):
        width, scale = bits // 8, float(1 << (bits - 1))
        samples = array.array("f", (int.from_bytes(raw[i:i + width], "little", signed=True) / scale
                                    for i in range(0, len(raw) - width + 1, width)))
    else:
        raise ValueError("%s: unsupported format %d with %d bits" % (path, tag, bits))

    if sys.byteorder != "little":
        samples.byteswap()
    return rate, channels, raw, samples


def db(x):
    return 20.0 * math.log10(x) if x > 0.0 else float("-inf")


def compare_files(path_a, path_b):
    """A dict describing how two renders differ; 'identical' is bit-for-bit equality."""
    rate_a, ch_a, raw_a, a = read_wav(path_a)
    rate_b, ch_b, raw_b, b = read_wav(path_b)
    result = {"identical": raw_a == raw_b and rate_a == rate_b and ch_a == ch_b,
              "length": (len(a), len(b)), "nan": (0, 0), "peak": (0.0, 0.0), "max_diff": 0.0,
              "differing": 0}
    if result["identical"]:
        return result

    nan_a = sum(1 for v in a if v != v or v in (float("inf"), float("-inf")))
    nan_b = sum(1 for v in b if v != v or v in (float("inf"), float("-inf")))
    finite = lambda s: [v for v in s if v == v and abs(v) != float("inf")]
    max_diff, differing = 0.0, 0
    for x, y in zip(a, b):
        if x != y and not (x != x and y != y):
            differing += 1
            d = abs(x - y)
            if d != d:
                d = float("inf")
            max_diff = max(max_diff, d)
    differing += abs(len(a) - len(b))
    result.update(nan=(nan_a, nan_b), max_diff=max_diff, differing=differing,
                  peak=(max(map(abs, finite(a)), default=0.0), max(map(abs, finite(b)), default=0.0)))
    return result


def describe(r):
    if r["identical"]:
        return "identical"
    if "error" in r:
        return r["error"]
    text = "differs in %d samples, peak difference %.1f dBFS" % (r["differing"], db(r["max_diff"]))
    if r["peak"][0] > 0.0 and r["max_diff"] != float("inf"):
        text += " (%.1f dB below the signal's peak)" % (db(r["peak"][0]) - db(r["max_diff"]))
    if any(r["nan"]):
        text += ", non-finite samples before/after: %d/%d" % r["nan"]
    if r["length"][0] != r["length"][1]:
        text += ", lengths %d/%d" % r["length"]
    return text


# --- MIDI ---------------------------------------------------------------------------------------
def write_short_phrase(path):
    """A 1.3 s phrase: a held low note with pitch bend and mod wheel, overlapping notes, kicks."""
    ticks = 480  # per quarter note, 120 bpm: 960 ticks per second

    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    events = [  # (time in seconds, bytes)
        (0.00, bytes([0x90, 36, 120])),
        (0.30, bytes([0xB0, 1, 90])),
        (0.40, bytes([0xE0, 0, 80])),
        (0.55, bytes([0x90, 43, 100])),
        (0.60, bytes([0x80, 36, 0])),
        (0.75, bytes([0x80, 43, 0])),
        (0.80, bytes([0xE0, 0, 64])),
        (0.80, bytes([0xB0, 1, 0])),
        (0.90, bytes([0x90, 24, 127])),
        (1.00, bytes([0x80, 24, 0])),
        (1.10, bytes([0x90, 48, 60])),
        (1.20, bytes([0x80, 48, 0])),
    ]
    track, last = b"", 0
    for t, msg in events:
        tick = int(round(t * 2 * ticks))
        track += vlq(tick - last) + msg
        last = tick
    track += vlq(int(0.1 * 2 * ticks)) + b"\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


# --- Rendering ----------------------------------------------------------------------------------
# The renderer needs no display; without one named, JUCE would try :0 and could lose it midway.
RENDER_ENV = dict(os.environ, DISPLAY=":987")


def render(renderer, bundle, out, options):
    cmd = [renderer, "--plugin", bundle, "--bits", "32"] + options + [out]
    for attempt in range(2):
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=RENDER_ENV)
        if done.returncode == 0 and os.path.exists(out):
            return
    raise RuntimeError("render failed: %s\n%s" % (" ".join(cmd), done.stderr))


def run_case(args, name, options):
    paths = []
    try:
        for which, bundle in (("before", args.before), ("after", args.after)):
            path = os.path.join(args.work, "%s.%s.wav" % (name, which))
            render(args.render, bundle, path, options)
            paths.append(path)
    except RuntimeError as error:
        return name, {"identical": False, "error": str(error)}
    result = compare_files(*paths)
    if not args.keep:
        for p in paths:
            os.remove(p)
    return name, result


def run_cases(args, cases):
    """Runs (name, options) cases in parallel; prints each difference; returns the failures."""
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_case, args, name, options) for name, options in cases]
        for done, f in enumerate(concurrent.futures.as_completed(futures), 1):
            name, r = f.result()
            if not r["identical"]:
                failures.append((name, r))
                print("%s: %s" % (name, describe(r)), flush=True)
            if done % 100 == 0:
                print("... %d of %d cases compared" % (done, len(cases)), flush=True)
    return failures


def program_cases(rate, block, midi=None, step=1):
    extra = ["--midi", midi, "--tail", "0.2"] if midi else []
    return [("program%03d-%d-b%d" % (p, rate, block),
             ["--program", str(p), "--rate", str(rate), "--block", str(block)] + extra)
            for p in range(0, NUM_PROGRAMS, step)]


def module_cases(rates, blocks, midi):
    cases = []
    for slot in range(NUM_SLOTS):
        for a, b in KNOB_SETTINGS:
            sets = ["--set", "mod%d_on=1" % slot, "--set", "mod%d_a=%g" % (slot, a),
                    "--set", "mod%d_b=%g" % (slot, b)]
            for rate in rates:
                for block in blocks:
                    cases.append(("mod%02d-a%g-b%g-%d-b%d" % (slot, a, b, rate, block),
                                  ["--midi", midi, "--tail", "0.2", "--rate", str(rate), "--block", str(block)] + sets))
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["files", "programs", "suite"])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--before")
    parser.add_argument("--after")
    parser.add_argument("--render", default=DEFAULT_RENDER)
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--block", type=int, default=512)
    parser.add_argument("--rates", default="44100,48000,96000,192000")
    parser.add_argument("--blocks", default="1,64,4096")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--work", help="scratch folder for the renders (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the rendered files")
    args = parser.parse_args()

    if args.mode == "files":
        if len(args.files) != 2:
            parser.error("files needs two WAV files")
        r = compare_files(*args.files)
        print(describe(r))
        return 0 if r["identical"] else 1

    if not (args.before and args.after):
        parser.error("--before and --after name the two bundles")
    if args.work is None:
        args.work = tempfile.mkdtemp(prefix="korvane-compare-")
    os.makedirs(args.work, exist_ok=True)

    if args.mode == "programs":
        cases = program_cases(args.rate, args.block)
        failures = run_cases(args, cases)
        print("%d of %d programs differ at %d Hz, block %d" % (len(failures), len(cases), args.rate, args.block))
        return 1 if failures else 0

    midi = os.path.join(args.work, "phrase.mid")
    write_short_phrase(midi)
    rates = [int(r) for r in args.rates.split(",")]
    blocks = [int(b) for b in args.blocks.split(",")]
    cases = program_cases(48000, 512) + program_cases(max(rates), 64, midi)
    for rate in rates:
        for block in blocks:
            cases += program_cases(rate, block, midi, PROGRAM_STEP)
    cases += module_cases(rates, blocks, midi)
    print("comparing %d cases: every program (demo MIDI at 48 kHz, block 512; a short phrase at %d Hz, "
          "block 64), every %dth program and each of the %d modules alone at %d knob settings with the "
          "phrase at rates %s and blocks %s"
          % (len(cases), max(rates), PROGRAM_STEP, NUM_SLOTS, len(KNOB_SETTINGS), args.rates, args.blocks), flush=True)
    failures = run_cases(args, cases)
    print("%d of %d cases differ" % (len(failures), len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
