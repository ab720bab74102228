#!/usr/bin/env bash
# Prints why each test that ctest's last run in a build folder skipped was
# skipped: ctest itself lists a skipped test by its name alone, while
# GoogleTest gives the reason in the test's output, which ctest keeps in
# Testing/Temporary/LastTest.log; a test script that skips (tests/scripts)
# says "skipped: NAME: REASON" there itself.
#   skipped-tests.sh BUILD_FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: skipped-tests.sh BUILD_FOLDER" >&2; exit 2; }
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "skipped-tests.sh: $log: no ctest run in $1" >&2; exit 1; }
awk '
    /^skipped: [^ ]+: / { print; next }  # the line of a test script that skips
    /^[^ ].*:[0-9]+: Skipped$/ { reason = ""; taking = 1; next }
    taking && /^\[  SKIPPED \] / {
        name = $4
        printf "skipped: %s: %s\n", name, reason == "" ? "(no reason given)" : reason
        taking = 0
        next
    }
    taking { reason = reason == "" ? $0 : reason " " $0 }
' "$log"
