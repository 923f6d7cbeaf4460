#!/usr/bin/env python3
"""The smallest stack limits at which the system starts chaincount and it answers.

Under a very small stack limit the program cannot be started: the loader runs out of stack
before any code of the program runs and, in the sanitizer builds, so can the sanitizers'
runtime, in its start-up or in its own part of starting the count's thread (its pthread_create
and the allocations in it, on the main thread). Once the count has started, it runs on a stack
of the program's own. For each program given, and for an empty environment and one of 1.5 KB,
this finds the smallest limit in KiB (soft and hard, as `ulimit -s` sets them) at which every
one of RUNS runs answers the deepest chain (1099 cubes) right, going up one KiB at a time from
8 KiB. The sanitizers' options are the only variables of
the empty environment.

Usage: start_limits.py --reference REFERENCE [--runs 100] PROGRAM...
Prints one line per program and environment.
"""
import argparse
import os
import resource
import subprocess
import sys

sys.dont_write_bytecode = True  # the import leaves no file in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
from chains import input_text, random_rows  # noqa: E402
from bench import require, run_script  # noqa: E402

SANITIZERS = {"ASAN_OPTIONS": "detect_leaks=0"}  # no leak check: it scans 500 MB at exit
ENVIRONMENTS = (("empty", {}), ("1.5 KB", {"FILLER": "x" * (1536 - len("FILLER=") - 1)}))


def answers(program, text, expected, kib, env):
    """Whether the program answers `expected` under a stack limit of `kib` KiB."""
    def limit():
        resource.setrlimit(resource.RLIMIT_STACK, (kib << 10, kib << 10))
    r = subprocess.run([program], input=text, capture_output=True, text=True, env=env,
                       preexec_fn=limit, timeout=120)
    return (r.returncode, r.stdout, r.stderr) == (0, expected, "")


def smallest_limit(program, text, expected, env, runs):
    """The smallest KiB from 8 up at which all `runs` runs answer."""
    kib = 8
    while not all(answers(program, text, expected, kib, env) for _ in range(runs)):
        kib += 1
    return kib


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True)
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    require(args.reference, "`make start-limits` (or `cmake --build build --target reference_count`)")
    for program in args.programs:
        require(program, "`make start-limits` (or `cmake --build build --target chaincount`)")
    text = input_text(random_rows(1099, 17), 0)
    expected = subprocess.run([args.reference], input=text, capture_output=True, text=True,
                              check=True).stdout
    for program in args.programs:
        for name, variables in ENVIRONMENTS:
            env = dict(SANITIZERS, **variables)
            kib = smallest_limit(program, text, expected, env, args.runs)
            print(f"{program}: {name} environment: {kib} KiB", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(run_script(main))
