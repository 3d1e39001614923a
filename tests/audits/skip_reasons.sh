#!/usr/bin/env bash
# Prints why each skipped test of the ctest run under way skipped, as the tests said it (a shell check's "SKIPPED: ..."
# line, GoogleTest's message after "Skipped"), read from CTest's log of the run: ctest runs it after the tests.
# Usage: skip_reasons.sh [BUILD_DIR], by default the working directory, where ctest runs it
# While ctest runs (and so while it runs this), its log is LastTest.log.tmp; it takes its name at the end.
log=${1:-.}/Testing/Temporary/LastTest.log.tmp
[[ -f $log ]] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); sub(/  # GetParam.*/, "", test); next }
    /^SKIPPED: / { reasons[++count] = test ": " substr($0, 10); next }
    /: Skipped$/ { skipping = 1; reason = ""; next }
    skipping && /^\[  SKIPPED \]/ { reasons[++count] = test ": " reason; skipping = 0; next }
    skipping { reason = reason (reason == "" ? "" : " ") $0 }
    END {
        if (count == 0) exit
        print "Skipped here, and why:"
        for (i = 1; i <= count; i++) print "  " reasons[i]
    }' "$log"
