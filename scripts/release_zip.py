#!/usr/bin/env python3
"""Writes a zip archive the same bytes every time: FILE... under FOLDER/ in the order given,
each dated DATE (seconds since 1970, as UTC), with the modes a umask of 022 gives, compressed by
zlib. The zip format keeps a local time without a zone; UTC is the one that does not depend on
the machine. scripts/release.sh makes the Windows zip with it.
Usage: release_zip.py ARCHIVE FOLDER DATE FILE..."""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 5:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    archive, folder, date, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    stamp = time.gmtime(max(date, 315532800))[:6]  # the zip format starts in 1980
    with zipfile.ZipFile(archive, "w") as z:
        for path in files:
            entry = zipfile.ZipInfo(folder + "/" + os.path.basename(path), date_time=stamp)
            entry.create_system = 3  # Unix, whose modes the next line gives
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(entry, f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main())
