#!/usr/bin/env python3
"""Checks a cross-built chaincount under qemu's user mode, or a Windows one under wine, driven
from the host.

The program is started through a launcher prefix (for arm64: qemu-aarch64, the program being
static, no binfmt registration being assumed; for Windows: wine) on the bundled
examples, the modulus fixture, every small chain of a seeded set against the naive enumeration,
chains up to n = 1099 against the bottom-up count, and seeded random chains with n over 1..1099
and m over the whole 32-bit range against it too, all counted on the host by the reference
program. Then,
with each page size given to qemu's -p (where this qemu accepts it), a few inputs again: the
answers must be the same, and every madvise in qemu's -strace output must start on a multiple of
that page size.

qemu's user mode does not carry madvise or mincore faithfully (pages faulted in ahead read as
not resident) and shows the guest the host's huge-page size, so the tests that read what the
kernel did are not run here: only answers, exit statuses and the addresses the program passes
are checked.

Usage: qemu_check.py --launcher qemu-aarch64 --program PROGRAM
                     --reference REFERENCE --source SOURCE_DIR [--pages 16384,65536]
                     [--name arm64] [--jobs 2]
Prints one line per group and a closing "N passed, N failed" line; exits 1 if any check failed.
"""
import argparse
import concurrent.futures
import glob
import os
import random
import re
import shlex
import subprocess
import sys

sys.dont_write_bytecode = True  # the import leaves no file in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
from chains import alike_rows, input_text, random_rows  # noqa: E402


class Check:
    def __init__(self, args):
        self.launcher = shlex.split(args.launcher)
        self.program = args.program
        self.reference = args.reference
        self.jobs = args.jobs
        self.passed = 0
        self.failed = 0

    def run(self, text, extra=()):
        """Runs the program under the launcher; returns (status, stdout, stderr)."""
        r = subprocess.run(self.launcher + list(extra) + [self.program], input=text,
                           capture_output=True, text=True, timeout=120)
        return r.returncode, r.stdout, r.stderr

    def expected(self, text, naive):
        flags = ["--naive"] if naive else []
        r = subprocess.run([self.reference] + flags, input=text, capture_output=True, text=True,
                           check=True)
        return r.stdout

    def tally(self, what, cases, check_one):
        """Runs check_one over the cases, `jobs` at a time; reports the failures and a summary."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            wrong = [w for w in pool.map(check_one, cases) if w]
        self.passed += len(cases) - len(wrong)
        self.failed += len(wrong)
        for w in wrong[:10]:
            print(f"  FAILED {w}")
        print(f"{what}: {len(cases) - len(wrong)} of {len(cases)} right", flush=True)

    def answers(self, name, text, expected, extra=()):
        status, out, err = self.run(text, extra)
        if (status, out, err) != (0, expected, ""):
            return f"{name}: status {status}, printed {out!r}, said {err!r}, expected {expected!r}"
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--pages", default="", help="page sizes for qemu's -p, comma-separated")
    parser.add_argument("--name", default="qemu", help="the name of the closing line")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time")
    args = parser.parse_args()
    args.pages = [int(p) for p in args.pages.split(",") if p]
    c = Check(args)

    examples = []
    for path in sorted(glob.glob(os.path.join(args.source, "examples", "*.txt"))):
        with open(path) as f, open(path[:-4] + ".expected") as g:
            examples.append((os.path.basename(path), f.read(), g.read()))
    fixture = os.path.join(args.source, "tests", "fixtures", "modulus-sum")
    with open(fixture + ".txt") as f, open(fixture + ".expected") as g:
        examples.append(("modulus fixture", f.read(), g.read().strip() + "\n"))
    c.tally("examples and the modulus fixture", examples, lambda e: c.answers(*e))

    small = []
    for n in range(1, 11):
        for seed in (1, 2):
            rows = random_rows(n, 100 * seed + n)
            for m in range(-1, n + 2):
                text = input_text(rows, m)
                small.append((f"n={n} seed={seed} m={m}", text, c.expected(text, naive=True)))
    c.tally("small chains against the naive enumeration", small, lambda e: c.answers(*e))

    large = []
    for n in (317, 1098, 1099):
        for kind, rows in (("random", random_rows(n, 7 * n)), ("alike", alike_rows(n))):
            for m in (0, n // 2, n):
                text = input_text(rows, m)
                large.append((f"n={n} {kind} m={m}", text, c.expected(text, naive=False)))
    c.tally("chains up to 1099 cubes against the bottom-up count", large, lambda e: c.answers(*e))

    wide = []
    pick = random.Random(2026)
    for k in range(24):
        n = pick.randint(1, 1099)
        # The two ends of the 32-bit range, then half of the thresholds anywhere in it and half
        # near n, where the counts vary.
        if k == 0:
            m = -2**31
        elif k == 1:
            m = 2**31 - 1
        elif k % 2:
            m = pick.randint(-2**31, 2**31 - 1)
        else:
            m = pick.randint(-5, n + 5)
        text = input_text(random_rows(n, 1000 + k), m)
        wide.append((f"n={n} m={m}", text, c.expected(text, naive=False)))
    c.tally("random chains, n over 1..1099 and m over 32 bits, against the bottom-up count", wide,
            lambda e: c.answers(*e))

    for page in args.pages:
        status, _, err = c.run(examples[0][1], ["-p", str(page)])
        if status != 0:
            c.tally(f"pages of {page} bytes", [page],
                    lambda _: f"this qemu refuses -p {page}: {err.strip()}")
            continue
        cases = [examples[0], large[0], large[1], large[6]]

        def at_page(case, page=page):
            name, text, expected = case
            wrong = c.answers(name, text, expected, ["-p", str(page)])
            if wrong:
                return f"-p {page}: {wrong}"
            _, _, trace = c.run(text, ["-p", str(page), "-strace"])
            starts = [int(a, 16) for a in re.findall(r"madvise\((0x[0-9a-f]+),", trace)]
            if not starts:
                return f"-p {page}: {name}: no madvise in the trace"
            off = [hex(a) for a in starts if a % page != 0]
            if off:
                return f"-p {page}: {name}: {len(off)} madvise calls inside a page, first {off[0]}"
            return None

        c.tally(f"pages of {page} bytes: answers, and madvise on page boundaries", cases, at_page)

    print(f"{args.name}: {c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, subprocess.SubprocessError) as e:
        # A launcher, program or reference that cannot be run: one line, not a traceback.
        print(f"qemu_check.py: {e}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
