#!/bin/sh
# From the log of a step whose suite ran through CTest with --output-on-failure, prints the line
# of each test that did not pass with the output that follows it, then the closing summary with
# the list of failing tests; the build's lines and the tests that passed are left out. .ci/run
# prints it under a failing step.
# Usage: failing_tests.sh LOG
awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = /\*\*\*/ }
     /^ *Start +[0-9]+: / { show = 0 }
     /^[0-9]+% tests passed, / { show = 1 }
     show' "$1"
