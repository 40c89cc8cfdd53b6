#!/usr/bin/env python3
"""Runs two builds of bench/korvane_bench back to back, alternating for a few rounds, and prints
each benchmark's best time per sample (or per iteration) for both and the change.

  compare_bench.py --before OLD/bench/korvane_bench --after NEW/bench/korvane_bench \\
                   [--filter 'modSlotKind|ProcessBlock'] [--rounds 2]

The best of several short runs is less disturbed by other work on the machine than one long run.
"""

import argparse
import collections
import json
import math
import subprocess


def run(binary, pattern):
    # The exit status is not checked: the bench binary may crash while JUCE shuts down after the
    # processor benchmarks, once every result is written.
    out = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_min_time=0.05",
                          "--benchmark_repetitions=3", "--benchmark_format=json"],
                         capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            # perSample is in seconds; otherwise the CPU time in the benchmark's own unit.
            value = b["perSample"] * 1e9 if "perSample" in b else b["cpu_time"]
            yield b["run_name"], b.get("label", ""), value


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--filter", default="modSlotKind|ProcessBlock")
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()

    best = collections.defaultdict(dict)
    labels = {}
    for _ in range(args.rounds):
        for which in ("before", "after"):
            for name, label, value in run(getattr(args, which), args.filter):
                labels[name] = label
                best[name][which] = min(best[name].get(which, math.inf), value)

    ratios = []
    for name, times in best.items():
        a, b = times["before"], times["after"]
        ratios.append(b / a)
        print("%-30s %-14s before %11.3f  after %11.3f  %+6.1f%%" % (name, labels[name], a, b, 100 * (b - a) / a))
    print("geometric mean of after / before: %.3f over %d benchmarks"
          % (math.exp(sum(map(math.log, ratios)) / len(ratios)), len(ratios)))


if __name__ == "__main__":
    main()
