#!/usr/bin/env python3
"""Checks that an archive of a release is written as the release writes it, so that every build
gives the same bytes, and prints what is not, one line a fault, naming the entry:
  a tar (.tar.gz, or - for an uncompressed tar on standard input): entries in the order of
  tar --sort=name (each folder's entries sorted by name, each folder followed by what it holds),
  owned by 0/0 with no owner names (root's, with --names root, as dpkg-deb writes them), each
  dated DATE, folders 0755, the programs (FOLDER/chaincount, FOLDER/chaincount.exe and
  ./usr/bin/chaincount) 0755, other files 0644, or 0644 and 0755 alike with --any-file-mode
  (the sources, whose modes are the commit's);
  a zip: entries made on Unix (create system 3) as regular files with the modes above, each
  dated DATE as UTC (the zip format keeps a local time without a zone, to an even second).
scripts/release_check.sh runs it on each archive of a release.
Usage: release_form.py ARCHIVE DATE [--names root] [--any-file-mode]
Exits 1 with the faults, 2 on a wrong command line."""
import argparse
import stat
import sys
import tarfile
import time
import zipfile

PROGRAMS = {"chaincount", "chaincount.exe"}


def file_mode(name, any_file_mode):
    """The modes a file of the release may have: a program is one in the archive's folder
    (FOLDER/chaincount) or in a bin folder (./usr/bin/chaincount)."""
    if any_file_mode:
        return {0o644, 0o755}
    parts = name.split("/")
    program = parts[-1] in PROGRAMS and (len(parts) == 2 or parts[-2] == "bin")
    return {0o755} if program else {0o644}


def tar_faults(archive, date, names, any_file_mode):
    source = sys.stdin.buffer if archive == "-" else open(archive, "rb")
    faults, order = [], []
    with tarfile.open(fileobj=source, mode="r|*") as tar:
        for entry in tar:
            name = entry.name.rstrip("/")
            order.append(name)
            if (entry.uid, entry.gid) != (0, 0) or {entry.uname, entry.gname} - names:
                faults.append(f"{name}: owned by {entry.uid}/{entry.gid} "
                              f"({entry.uname or '-'}/{entry.gname or '-'})")
            if entry.mtime != date:
                faults.append(f"{name}: dated {entry.mtime}, not {date}")
            mode = stat.S_IMODE(entry.mode)
            allowed = {0o755} if entry.isdir() else file_mode(name, any_file_mode)
            if not (entry.isdir() or entry.isfile()):
                faults.append(f"{name}: neither a folder nor a regular file")
            elif mode not in allowed:
                faults.append(f"{name}: mode {mode:04o}")
    wanted = sorted(order, key=lambda name: name.split("/"))
    if order != wanted:
        at = next(k for k, (a, b) in enumerate(zip(order, wanted)) if a != b)
        faults.append(f"entries not sorted: {order[at]} comes where {wanted[at]} should")
    return faults


def zip_faults(archive, date):
    faults = []
    # The zip format starts in 1980 and keeps even seconds.
    stamp = time.gmtime(max(date, 315532800) // 2 * 2)[:6]
    with zipfile.ZipFile(archive) as z:
        for entry in z.infolist():
            if entry.create_system != 3:
                faults.append(f"{entry.filename}: made on system {entry.create_system}, not Unix")
            mode = entry.external_attr >> 16
            if not stat.S_ISREG(mode) or stat.S_IMODE(mode) not in file_mode(entry.filename,
                                                                             False):
                faults.append(f"{entry.filename}: mode {mode:06o}")
            if entry.date_time != stamp:
                faults.append(f"{entry.filename}: dated {entry.date_time}, not {stamp}")
    return faults


def main():
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-2][len("Usage: "):])
    parser.add_argument("archive")
    parser.add_argument("date", type=int)
    parser.add_argument("--names", default="")
    parser.add_argument("--any-file-mode", action="store_true")
    args = parser.parse_args()
    if args.archive.endswith(".zip"):
        faults = zip_faults(args.archive, args.date)
    else:
        faults = tar_faults(args.archive, args.date, {"", args.names}, args.any_file_mode)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
