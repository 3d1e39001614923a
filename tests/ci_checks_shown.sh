#!/usr/bin/env bash
# Fails unless docs/tests.md shows CI's checks (.ci/checks.md, their one home) as they stand: the same table, row for row.
# Usage: ci_checks_shown.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/init.sh"
home=$(grep '^|' "$1/.ci/checks.md")
shown=$(sed -n '/^| check | command |$/,/^$/p' "$1/docs/tests.md" | grep '^|' || true)
if [[ $shown != "$home" ]]; then
    fail "docs/tests.md's table of checks is not .ci/checks.md's; what differs (< docs/tests.md, > .ci/checks.md):"$'\n'"$(diff <(echo "$shown") <(echo "$home"))"
fi
echo "docs/tests.md shows the $(($(wc -l <<<"$home") - 2)) checks CI runs as .ci/checks.md holds them"
