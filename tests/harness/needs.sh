#!/usr/bin/env bash
# Runs a check's command once every tool it needs is installed; else skips (exit 77), naming the Debian package that
# holds the first one missing, which a build that requires its audits makes a failure (init.sh's skip).
# Usage: needs.sh TOOL:PACKAGE... -- COMMAND...
set -euo pipefail
source "$(dirname "$0")/../audits/init.sh"
while [[ $# -gt 0 && $1 != -- ]]; do
    require "${1%%:*}" "${1#*:}"
    shift
done
[[ $# -gt 1 ]] || fail "usage: needs.sh TOOL:PACKAGE... -- COMMAND..."
shift
exec "$@"
