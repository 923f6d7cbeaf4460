#!/usr/bin/env python3
"""Measures again, on this machine, the figures that the program's stack need rests on.

With each probe (bench/stack_probe.cpp, the count linked to the core library without the stack
check, measuring the stack it used by painting): the bytes a level of the recursion takes, from
chains of 100 and 1099 cubes at m = n (the recursion at its full depth), and the stack that the
calls around the count take (the page advice, the count's first call, the answer printed): the
most that a chain of 1, 100 or 1099 cubes used beyond its levels. Each is printed beside the
program's own figure (PER_CUBE and RESERVE, as count_stack_bytes gives them); the run fails if
either figure is below what was measured.

With the program itself: the need that it names in its refusal for 1 and for 1099 cubes, in
this environment and with these arguments, under a small hard stack limit; and that the program
answers for 1099 cubes under a hard limit of exactly the need it names.

Usage: stack_figures.py --program PROGRAM --probe PROBE [--probe OTHER_PROBE ...]
Prints one line per figure and a last, dated line that sums them up.
"""
import argparse
import datetime
import os
import re
import resource
import subprocess
import sys

sys.dont_write_bytecode = True  # the import leaves no file in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from chains import input_text, random_rows  # noqa: E402


def probe_run(probe, text):
    """Runs the probe with room for its painted stack; returns its figures as a dict."""
    def room():
        soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
        want = 64 << 20
        if hard != resource.RLIM_INFINITY:
            want = min(want, hard)
        if soft != resource.RLIM_INFINITY and soft < want:
            resource.setrlimit(resource.RLIMIT_STACK, (want, hard))
    r = subprocess.run([probe], input=text, capture_output=True, text=True, preexec_fn=room,
                       env={"ASAN_OPTIONS": "detect_leaks=0"})
    m = re.match(r"used (\d+) cubes (\d+) per_cube (\d+) reserve (\d+) build (.*) compiler (.*)",
                 r.stderr)
    if r.returncode != 0 or not m:
        sys.exit(f"stack_figures: {probe} failed: {r.stderr.strip()}")
    return {"used": int(m[1]), "cubes": int(m[2]), "per_cube": int(m[3]),
            "reserve": int(m[4]), "build": m[5], "compiler": m[6].strip()}


def run_limited(program, text, hard_kib):
    """Runs the program under a hard (and soft) stack limit of `hard_kib` KiB. Under a very
    small limit the dynamic loader itself may run out of stack before the program starts, the
    more often the larger the environment: such a run is tried again, up to 20 times."""
    def limit():
        resource.setrlimit(resource.RLIMIT_STACK, (hard_kib << 10, hard_kib << 10))
    for _ in range(20):
        r = subprocess.run([program], input=text, capture_output=True, text=True,
                           preexec_fn=limit, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        if r.returncode >= 0:
            break
    return r


def named_need(program, text, cubes):
    """The KiB that the program's refusal names under the smallest hard stack limit of 16, 20,
    24 and 28 KiB that its start-up fits in (a sanitizer's start-up takes more); each is below
    the need of one cube of every build."""
    for hard_kib in (16, 20, 24, 28):
        r = run_limited(program, text, hard_kib)
        m = re.search(r"counting %d cubes? needs (\d+) KiB of stack" % cubes, r.stderr)
        if m:
            return int(m[1])
    sys.exit(f"stack_figures: no stack refusal from {program}: {r.stderr.strip()!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", action="append", required=True)
    args = parser.parse_args()

    chains = {n: input_text(random_rows(n, n), n) for n in (1, 100, 1099)}
    short = False
    summary = []
    for probe in args.probe:
        used = {n: probe_run(probe, text) for n, text in chains.items()}
        figures = used[1]
        level = (used[1099]["used"] - used[100]["used"]) / 999
        around = max(u["used"] - level * n for n, u in used.items())
        print(f"probe {probe} ({figures['compiler']}, {figures['build']}):")
        print(f"  a level of the recursion: {level:.0f} bytes; PER_CUBE is {figures['per_cube']}")
        print(f"  the calls around the count: {around:.0f} bytes at most (1, 100 and 1099 cubes:"
              f" {', '.join(str(used[n]['used']) for n in chains)} bytes in all);"
              f" RESERVE is {figures['reserve']}")
        for name, have, need in (("PER_CUBE", figures["per_cube"], level),
                                 ("RESERVE", figures["reserve"], around)):
            if have < need:
                print(f"  {name} ({have}) is below what was measured ({need:.0f})")
                short = True
        summary.append(f"{figures['compiler'].split(' (')[0]} {figures['build']}: a level"
                       f" {level:.0f} B of {figures['per_cube']}, around the count {around:.0f} B"
                       f" of {figures['reserve']}")
    one = named_need(args.program, chains[1], 1)
    deepest = input_text(random_rows(1099, 1099), 0)
    most = named_need(args.program, deepest, 1099)
    print(f"the program names {one} KiB for 1 cube and {most} KiB for 1099 cubes"
          f" (with this environment and these arguments)")
    answered = run_limited(args.program, deepest, most)
    if answered.returncode != 0:
        print(f"  under a hard limit of the {most} KiB it names for 1099 cubes the program failed"
              f" (status {answered.returncode}): {answered.stderr.strip()[:200]!r}")
        short = True
    print(f"{datetime.date.today()}: {'; '.join(summary)}; needs named:"
          f" {one} KiB for 1 cube, {most} KiB for 1099")
    if short:
        print("a figure of the program is below what was measured: raise it in src/stack.cpp")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
