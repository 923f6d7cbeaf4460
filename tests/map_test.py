#!/usr/bin/env python3
"""Checks HACKING.md's map of src/ against the sources: every file of src/ has its entry, each
entry's "Uses" names exactly the project headers that its files include (besides its own), and
each of those is an entry further down the list, so that no arrow runs back up it.
Usage: map_test.py HACKING.md SRC_DIR"""
import os
import re
import sys


def entries(hacking):
    """The map's entries in order: (the files named, the headers named after "Uses")."""
    text = open(hacking, encoding="utf-8").read()
    start = text.find("no arrow runs back up this list")
    if start < 0:
        return []
    found = []
    for item in re.split(r"\n- ", "\n" + text[start:].split("\n\n", 2)[1]):
        item = " ".join(item.split())
        if not item:
            continue
        head, _, rest = item.partition(": ")
        names = re.findall(r"`([\w.]+\.(?:h|cpp))`", head)
        uses = re.search(r"\bUses ([\w., ]+?)\.(?: |$)", rest)
        found.append((names, [u.strip() for u in uses.group(1).split(",")] if uses else []))
    return found


def includes(path):
    """The project headers that the file at `path` includes."""
    with open(path, encoding="utf-8") as f:
        return set(re.findall(r'^#include "([\w.]+)"', f.read(), re.M))


def main():
    asked = sys.argv[1:2] in (["-h"], ["--help"])
    if asked or len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stdout if asked else sys.stderr)
        return 0 if asked else 2
    hacking, src = sys.argv[1:3]
    listed = entries(hacking)
    if not listed:
        print(f"{hacking}: no map found after the words 'no arrow runs back up this list'")
        return 1
    wrong = []
    named = [name for names, _ in listed for name in names]
    for missing in sorted(set(os.listdir(src)) - set(named)):
        if missing.endswith((".h", ".cpp")):
            wrong.append(f"src/{missing} has no entry in the map")
    for at, (names, uses) in enumerate(listed):
        actual = set().union(*(includes(os.path.join(src, n)) for n in names)) - set(names)
        if set(uses) != actual:
            wrong.append(f"{', '.join(names)}: the map says it uses "
                         f"{', '.join(sorted(uses)) or 'nothing'}; it includes "
                         f"{', '.join(sorted(actual)) or 'nothing'}")
        below = {name for later, _ in listed[at + 1:] for name in later}
        for header in sorted(set(uses) - below):
            wrong.append(f"{', '.join(names)} uses {header}, which is not further down the map")
    for line in wrong:
        print(line)
    if wrong:
        return 1
    print(f"the map's {len(listed)} entries name what their files include, each further down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
