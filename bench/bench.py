#!/usr/bin/env python3
"""Whole-process benchmark of chaincount.

Generates seeded inputs, runs the program on each several times as a separate process and
prints, per case, the median wall time, the spread (min to max) and the peak resident memory.
Touching the memo table's pages is a large part of the cost, so the whole process is timed.

A case is reported only if the program's output equals the independent bottom-up count of
reference/ (the reference_count program); otherwise it is marked REFUSED and the run fails. A case
whose peak memory exceeds the budget (--max-rss-mib) is marked OVER BUDGET and fails the run too.

Options may also come from the environment variable CHAINCOUNT_BENCH_FLAGS, after those given
on the command line: `make bench BENCH_FLAGS="..."` passes them so.

With --baseline OTHER, each case also runs OTHER (another build of the program), alternating
with the program run by run, and reports OTHER's median and peak beside the program's, and the
median of the paired ratios program/OTHER of wall time: on a noisy machine, the figure to quote.

The header names the kernel's version (faulting pages in ahead needs Linux 5.14) and its
transparent huge page setting, under which the figures were taken.
"""
import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import leaves no file in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
from chains import alike_rows, input_text, random_rows  # noqa: E402

MOST_CUBES = 1099  # the most cubes that the program takes (N - 1 in the C++, N being 1100)


def cases():
    ms = [("-5", -5), ("0", 0), ("10", 10), ("n/4", MOST_CUBES // 4), ("n/2", MOST_CUBES // 2),
          ("3n/4", 3 * MOST_CUBES // 4), ("n-10", MOST_CUBES - 10), ("n", MOST_CUBES),
          ("n+1", MOST_CUBES + 1)]
    for kind, rows in (("random", random_rows(MOST_CUBES, 2026)),
                       ("alike", alike_rows(MOST_CUBES))):
        for name, m in ms:
            yield f"n={MOST_CUBES} m={name} {kind}", rows, m
    for n in (1, 2, 31):
        yield f"n={n} m=0 random", random_rows(n, n), 0
    for n in (100, 300, 600, 800):
        rows = random_rows(n, n)
        for name, m in (("0", 0), ("n/2", n // 2)):
            yield f"n={n} m={name} random", rows, m


def huge_page_setting():
    """The kernel's transparent huge page modes, the chosen one in brackets, or 'unknown'."""
    found = []
    for name in ("enabled", "defrag"):
        try:
            with open(f"/sys/kernel/mm/transparent_hugepage/{name}") as f:
                found.append(f"{name}: {f.read().strip()}")
        except OSError:
            pass
    return "; ".join(found) if found else "unknown (no /sys/kernel/mm/transparent_hugepage)"


class Stop(Exception):
    """A reason to stop with one line and status 1, instead of a traceback."""


def require(path, builds_it):
    """Stops unless `path` is a program that can be run; `builds_it` is the command that builds it."""
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise Stop(f"{path} is missing or cannot be run: {builds_it} builds it")


def run_script(main):
    """Runs main() and returns its status: one line on standard error, and status 1, for a Stop,
    a failed command or a file that cannot be used; status 130 for an interrupt."""
    name = os.path.basename(sys.argv[0])
    try:
        return main()
    except Stop as stop:
        print(f"{name}: {stop}", file=sys.stderr)
    except subprocess.CalledProcessError as e:
        print(f"{name}: {shlex.join(map(str, e.cmd))} failed with status {e.returncode}",
              file=sys.stderr)
    except subprocess.TimeoutExpired as e:
        print(f"{name}: {shlex.join(map(str, e.cmd))} ran past {e.timeout:g} s", file=sys.stderr)
    except OSError as e:
        print(f"{name}: {e.filename or ''}: {e.strerror}", file=sys.stderr)
    except KeyboardInterrupt:
        return 130
    return 1


def run_once(measure, program, path, out_path):
    """Runs program < path; returns (stdout, exit status, wall seconds, peak RSS in KiB)."""
    line = subprocess.run([measure, path, out_path, program], check=True,
                          capture_output=True, text=True).stdout.split()
    with open(out_path) as f:
        out = f.read()
    return out, int(line[2]), float(line[0]), int(line[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    # The defaults are where `make` puts the programs with its default generator.
    parser.add_argument("--program", default="build/chaincount")
    parser.add_argument("--reference", default="build/reference/reference_count")
    parser.add_argument("--measure", default="build/bench/measure")
    parser.add_argument("--runs", type=int, default=7, help="timed runs per case")
    parser.add_argument("--warmup", type=int, default=1, help="untimed runs per case first")
    parser.add_argument("--max-rss-mib", type=float, default=200.0,
                        help="peak resident memory in MiB that no case may exceed")
    parser.add_argument("--only", default="",
                        help="run only the cases whose name matches this regular expression")
    parser.add_argument("--baseline", default="",
                        help="another build to run alternately with the program, for ratios")
    # `make bench` runs a command fixed when CMake configures; its options come through the
    # environment (BENCH_FLAGS of the Makefile).
    extra = shlex.split(os.environ.get("CHAINCOUNT_BENCH_FLAGS", ""))
    args = parser.parse_args(sys.argv[1:] + extra)
    for path, target in ((args.program, "chaincount"), (args.reference, "reference_count"),
                         (args.measure, "measure")):
        require(path, f"`make bench` (or `cmake --build build --target {target}`)")
    if args.baseline:
        require(args.baseline, "the baseline's own build")

    print(f"kernel: {os.uname().release}; transparent huge pages: {huge_page_setting()}")
    header = f"{'case':<26} {'median ms':>10} {'spread ms':>16} {'peak MiB':>9}"
    if args.baseline:
        header += f" {'base ms':>9} {'base MiB':>9} {'ratio':>6}"
    print(header)
    refused = failed = 0
    sums = {}  # run index -> [program, baseline] wall time summed over the cases, in ms
    with tempfile.TemporaryDirectory() as tmp:
        for name, rows, m in cases():
            if not re.search(args.only, name):
                continue
            path = os.path.join(tmp, "input.txt")
            out_path = os.path.join(tmp, "output.txt")
            with open(path, "w") as f:
                f.write(input_text(rows, m))
            with open(path, "rb") as stdin:
                expected = subprocess.run([args.reference], stdin=stdin, check=True,
                                          capture_output=True, text=True).stdout
            programs = [args.program] + ([args.baseline] if args.baseline else [])
            for _ in range(args.warmup):
                for program in programs:
                    run_once(args.measure, program, path, out_path)
            walls = {p: [] for p in programs}
            peaks = {p: [] for p in programs}
            outs = set()
            for _ in range(args.runs):
                for program in programs:
                    out, status, wall, peak = run_once(args.measure, program, path, out_path)
                    outs.add((out, status))
                    walls[program].append(wall * 1000)
                    peaks[program].append(peak / 1024)
            if outs != {(expected, 0)}:
                refused += 1
                got = ", ".join(repr(o) for o, _ in sorted(outs))
                print(f"{name:<26} REFUSED: printed {got}, expected {expected!r}")
                continue
            mine = walls[args.program]
            spread = f"{min(mine):.1f}-{max(mine):.1f}"
            peak = max(peaks[args.program])
            over = peak > args.max_rss_mib
            failed += over
            line = f"{name:<26} {statistics.median(mine):>10.1f} {spread:>16} {peak:>9.1f}"
            if args.baseline:
                base = walls[args.baseline]
                for i, (a, b) in enumerate(zip(mine, base)):
                    sums.setdefault(i, [0.0, 0.0])
                    sums[i][0] += a
                    sums[i][1] += b
                ratio = statistics.median(a / b for a, b in zip(mine, base))
                line += (f" {statistics.median(base):>9.1f} {max(peaks[args.baseline]):>9.1f}"
                         f" {ratio:>6.2f}")
            print(line + ("  OVER BUDGET" if over else ""), flush=True)
    if sums and not refused:
        # Run i of every case, summed: the paired ratio of the whole set of cases.
        mine = [a for a, _ in sums.values()]
        base = [b for _, b in sums.values()]
        ratio = statistics.median(a / b for a, b in sums.values())
        print(f"{'all cases, summed':<26} {statistics.median(mine):>10.1f} "
              f"{min(mine):>7.1f}-{max(mine):<8.1f} {'':>9} {statistics.median(base):>9.1f} "
              f"{'':>9} {ratio:>6.2f}")
    if refused:
        print(f"{refused} case(s) refused: output differs from the independent count")
    if failed:
        print(f"{failed} case(s) over the memory budget of {args.max_rss_mib:g} MiB")
    return 1 if refused or failed else 0


if __name__ == "__main__":
    sys.exit(run_script(main))
