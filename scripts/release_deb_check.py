#!/usr/bin/env python3
"""Checks a package's copyright file and changelog against LICENSE and NEWS.md, and prints what is
wrong, one line a fault:
  the copyright file is in Debian's machine-readable format (its Format line first; a Files: *
  paragraph with the Copyright line of LICENSE and License: Expat; a stand-alone License: Expat
  paragraph whose text, a blank line written " .", is LICENSE's from its permission notice on);
  the changelog (gzip'd) has an entry "chaincount (VERSION-1)" for each version of NEWS.md, in
  its order, holding each of the version's points, words and all.
scripts/release_check.sh runs it on the package of a release.
Usage: release_deb_check.py COPYRIGHT CHANGELOG_GZ LICENSE NEWS
Exits 1 with the faults, 2 on a wrong command line."""
import gzip
import re
import sys

FORMAT = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def copyright_faults(copyright, license_text):
    faults = []
    paragraphs = [p.split("\n") for p in re.split(r"\n\n+", copyright.strip("\n"))]
    if paragraphs[0][0] != FORMAT:
        faults.append(f"copyright: the first line is not {FORMAT}")
    notice = re.search(r"^Copyright \(c\) (.*)$", license_text, re.M)
    files = [p for p in paragraphs if p[0] == "Files: *"]
    if not files:
        faults.append("copyright: no Files: * paragraph")
    else:
        if notice and f"Copyright: {notice.group(1)}" not in files[0]:
            faults.append(f"copyright: Files: * does not name Copyright: {notice.group(1)}")
        if "License: Expat" not in files[0]:
            faults.append("copyright: Files: * does not name License: Expat")
    licences = [p for p in paragraphs if p[0].startswith("License:") and p[0] != p[-1]]
    if [p[0] for p in licences] != ["License: Expat"]:
        faults.append(f"copyright: its licence paragraphs are {[p[0] for p in licences]}, "
                      "not one License: Expat")
    else:
        lines = licences[0][1:]
        odd = [line for line in lines if not line.startswith(" ") or line.strip() == ""]
        if odd:
            faults.append(f"copyright: the licence's lines are not each indented text or ' .': "
                          f"{odd[0]!r}")
        text = "\n".join("" if line == " ." else line[1:] for line in lines)
        wanted = license_text[license_text.find("Permission is hereby granted"):].strip("\n")
        if text != wanted:
            faults.append("copyright: the licence's text is not LICENSE's permission notice")
    return faults


def words(text):
    return " ".join(text.split())


def changelog_faults(changelog, news):
    faults = []
    sections = re.findall(r"^## (\S+) \(\d{4}-\d{2}-\d{2}\)\n(.*?)(?=^## |\Z)", news, re.M | re.S)
    entries = re.split(r"^(?=chaincount \()", changelog, flags=re.M)
    versions = {}
    for entry in entries:
        head = re.match(r"chaincount \((\S+)-1\) ", entry)
        if head:
            versions[head.group(1)] = words(re.sub(r"^  \* |^    ", "", entry, flags=re.M))
    order = [v for v in versions if v in {s[0] for s in sections}]
    if order != [s[0] for s in sections]:
        faults.append(f"changelog: its entries {order} are not NEWS.md's versions "
                      f"{[s[0] for s in sections]}")
    for version, body in sections:
        for point in re.split(r"^- ", body, flags=re.M)[1:]:
            if words(point) not in versions.get(version, ""):
                faults.append(f"changelog: {version}'s entry lacks NEWS.md's point "
                              f"'{words(point)[:60]}'")
    return faults


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    copyright_path, changelog_path, license_path, news_path = argv
    faults = []
    try:
        with open(copyright_path, encoding="utf-8") as f, open(license_path, encoding="utf-8") as g:
            faults += copyright_faults(f.read(), g.read())
    except OSError as e:
        faults.append(f"copyright: {e.strerror}: {e.filename}")
    try:
        with gzip.open(changelog_path, "rt", encoding="utf-8") as f, \
                open(news_path, encoding="utf-8") as g:
            faults += changelog_faults(f.read(), g.read())
    except OSError as e:
        faults.append(f"changelog: {e}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
