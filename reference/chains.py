"""Chains to count and their input text, for the scripts that run the program (bench/bench.py,
bench/start_limits.py, platforms/qemu_check.py): seeded and alike rows, as chains.h gives
them to the C++ tests (from another generator, so the chains differ)."""
import random


def random_rows(n, seed):
    """n rows, each a permutation of 1..6 drawn from a generator seeded with `seed`."""
    gen = random.Random(seed)
    rows = []
    for _ in range(n):
        row = [1, 2, 3, 4, 5, 6]
        gen.shuffle(row)
        rows.append(row)
    return rows


def alike_rows(n):
    """n rows that are all 1 2 3 4 5 6."""
    return [[1, 2, 3, 4, 5, 6] for _ in range(n)]


def input_text(rows, m):
    """The input text: "n m", then one line per row."""
    lines = [f"{len(rows)} {m}"] + [" ".join(map(str, row)) for row in rows]
    return "\n".join(lines) + "\n"
