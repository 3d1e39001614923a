#!/usr/bin/env bash
# Prints tests/fault_outcomes, the outcomes fault_audit.sh holds each build to, as the Markdown table the docs show;
# with --check DOC, fails unless DOC holds that table, exactly, between "<!-- fault_outcomes -->" and "<!-- end -->".
# Usage: fault_table.sh [--check DOC]
set -euo pipefail
source "$(dirname "$0")/init.sh"
table=$(dirname "$0")/fault_outcomes

markdown() {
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
}

if [[ ${1:-} != --check ]]; then
    markdown
    exit
fi
documented=$(awk '/^<!-- end -->$/ { inside = 0 } inside { print } /^<!-- fault_outcomes -->$/ { inside = 1 }' "$2")
if [[ $documented != "$(markdown)" ]]; then
    fail "$2 does not show tests/fault_outcomes as it stands; what differs (< $2, > tests/fault_table.sh):"$'\n'"$(diff <(echo "$documented") <(markdown))"
fi
echo "$2 shows tests/fault_outcomes as it stands"
