#!/bin/sh
# Exits 0 where this runs under continuous integration, where a step whose tool is missing must
# fail instead of being skipped: the variable CI set to anything but empty, 0, false or no, as CI
# systems set it (true, 1, True). The one place that decides it; scripts/step.sh, the platform
# check and the fuzz targets' build ask it.
case ${CI:-} in
  "" | 0 | [Ff]alse | FALSE | [Nn]o | NO) exit 1 ;;
  *) exit 0 ;;
esac
