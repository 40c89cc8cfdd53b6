#!/usr/bin/env python3
"""Runs the tests that ctest lists, one process for each test suite instead of one for each test.

ctest starts every GoogleTest case in a process of its own. Under Wine a Windows process takes
about a second to start, longer than most cases run, so the Windows lane runs the same cases
(with their working folders, environments and labels) grouped by executable and suite, several
groups at once. Tests that are not GoogleTest cases run as ctest would run them. The output of
every group that fails is printed.

Usage: run-grouped-tests.py --build DIR --labels REGEX [--jobs N] [--timeout SECONDS]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time


def listed_tests(build, labels):
    listing = subprocess.run(["ctest", "--show-only=json-v1", "-L", labels], cwd=build,
                             check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(listing)["tests"]


def groups_of(tests):
    """(command, working folder, environment, names) for each group, the largest first."""
    groups = {}
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        folder = properties.get("WORKING_DIRECTORY")
        environment = tuple(properties.get("ENVIRONMENT", []))
        command = test["command"]
        filters = [a for a in command if a.startswith("--gtest_filter=")]
        if len(filters) == 1:
            case = filters[0].split("=", 1)[1]
            rest = [a for a in command if a != filters[0]]
            key = ("suite", tuple(rest), folder, environment, case.split(".")[0])
            groups.setdefault(key, (rest, folder, environment, []))[3].append(case)
        else:
            groups[("single", test["name"])] = (command, folder, environment, [test["name"]])

    result = []
    for key, (command, folder, environment, names) in groups.items():
        if key[0] == "suite":
            command = command + ["--gtest_filter=" + ":".join(names)]
        result.append((command, folder, environment, names))
    return sorted(result, key=lambda g: -len(g[3]))


def run(group, timeout):
    """Runs a group; a GoogleTest group whose process ended before GoogleTest printed anything
    (Wine now and then fails to start a process) is started once more. Returns the status, the
    output, the seconds and a note of such a second start."""
    status, output, seconds = run_once(group, timeout)
    if status not in (0, "timeout") and "[==========]" not in output \
            and any(a.startswith("--gtest_filter=") for a in group[0]):
        note = f"; the first start ended with exit {status} and no output, started again"
        status, output, more = run_once(group, timeout)
        return status, output, seconds + more, note
    return status, output, seconds, ""


def run_once(group, timeout):
    command, folder, environment, names = group
    env = dict(os.environ)
    env.update(item.split("=", 1) for item in environment)
    started = time.monotonic()
    try:
        done = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        output, status = done.stdout.decode(errors="replace"), done.returncode
    except subprocess.TimeoutExpired as expired:
        output = (expired.stdout or b"").decode(errors="replace") + f"\n*** timed out after {timeout} s\n"
        status = "timeout"
    return status, output, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--labels", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--timeout", type=int, default=900, help="seconds for one group")
    args = parser.parse_args()

    tests = listed_tests(args.build, args.labels)
    groups = groups_of(tests)
    started = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run, group, args.timeout): group for group in groups}
        for future in concurrent.futures.as_completed(futures):
            command, _, _, names = futures[future]
            status, output, seconds, note = future.result()
            what = f"{os.path.basename(command[1] if len(command) > 1 else command[0])} " \
                   f"{names[0].split('.')[0]} ({len(names)} tests)"
            if status == 0:
                print(f"ok      {what} in {seconds:.1f} s{note}", flush=True)
            else:
                failed.append(what)
                print(f"FAILED  {what} (exit {status}) in {seconds:.1f} s{note}\n{output}", flush=True)

    print(f"{len(tests)} tests in {len(groups)} processes, {time.monotonic() - started:.0f} s; "
          f"{len(failed)} groups failed")
    for what in failed:
        print("  failed: " + what)
    return 1 if failed or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
