#!/usr/bin/env bash
# Prints tests/facts/fault_outcomes, the outcomes fault_audit.sh holds each build to, as a Markdown table.
# Usage: fault_table.sh
set -euo pipefail
source "$(dirname "$0")/init.sh"
table=$(dirname "$0")/../facts/fault_outcomes

echo "| build | when this fails | the outcomes allowed |"
echo "|---|---|---|"
grep -v '^#' "$table" | while read -r build fault outcomes; do
    case $fault in
    "*") fault="any other call of its start-up" ;;
    limit) fault='an `RLIMIT_AS` or `RLIMIT_DATA` below the least it exits 0 with' ;;
    *) fault="\`${fault//|/\`, \`}\`" ;;
    esac
    outcomes="\`${outcomes// | /\` or \`}\`"
    echo "| ${build/-/, } | $fault | $outcomes |"
done
