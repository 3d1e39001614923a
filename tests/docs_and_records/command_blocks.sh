#!/usr/bin/env bash
# The command blocks of README.md and docs/*.md, as .ci/newcomer runs them. Each indented block follows a line
# that says who runs it:
#   <!-- ci -->              .ci/newcomer runs it, as an ordinary user, in a clone of its own for each document
#   <!-- ci: root -->        .ci/newcomer runs it as root (when it is run as root), in the same order
#   <!-- ci: downloaded, ... -->
#                            packaging/check_installs.sh runs it, as a user, where the release's files are
#                            downloaded, in a pristine root: it must pass there, and fail with a byte changed
#   <!-- ci: REASON -->      another of CI's jobs runs it, as REASON says
#   <!-- by hand: REASON --> CI does not, for REASON
#   <!-- output: SOURCE -->  not a command: what SOURCE printed
#   <!-- output: the block above, ... -->
#                            not a command: lines the block above prints, which .ci/newcomer holds it to
#   command_blocks.sh list DOC    prints each line of each block of DOC that .ci/newcomer runs or checks, as
#                                 "KIND<TAB>BLOCK<TAB>LINE": KIND "user", "root" or "expect" (a line the block before
#                                 must print), BLOCK the block's number in DOC
#   command_blocks.sh first DOC KIND  prints the lines of DOC's first block of that KIND
#   command_blocks.sh first-block DOC KIND  prints that block's number
#   command_blocks.sh check DIR   fails naming each block of DIR's README.md and docs/*.md that follows no such line
set -euo pipefail
source "$(dirname "$0")/../audits/init.sh"

# blocks DOC: "KIND<TAB>LINE" for each line of each block, KIND "unmarked" where no line says who runs it.
blocks() {
    awk '
        /^    / && previous == "" && !inside {
            inside = 1
            blocks_begun++
            kind = "unmarked"
            if (marker ~ /^<!-- ci -->$/) kind = "user"
            else if (marker ~ /^<!-- ci: root -->$/) kind = "root"
            else if (marker ~ /^<!-- output: the block above[,.]? .* -->$/) kind = "expect"
            else if (marker ~ /^<!-- ci: downloaded[,.]? .* -->$/) kind = "downloaded"
            else if (marker ~ /^<!-- (ci|by hand|output): .+ -->$/) kind = "-"
            if (kind == "unmarked") kind = kind ":" FNR
        }
        inside && /^    / { print kind "\t" blocks_begun "\t" substr($0, 5); previous = $0; next }
        inside && /^$/ { previous = ""; next }
        { inside = 0; if ($0 != "") marker = $0; previous = $0 }' "$1"
}

case ${1:-} in
list)
    blocks "$2" | grep -vE $'^(-|downloaded)\t' || true
    ;;
first)
    blocks "$2" | awk -F'\t' -v kind="$3" '$1 == kind && !block { block = $2 } $1 == kind && $2 == block { print $3 }'
    ;;
first-block)
    blocks "$2" | awk -F'\t' -v kind="$3" '$1 == kind { print $2; exit }'
    ;;
check)
    unmarked=""
    for doc in "$2"/README.md "$2"/docs/*.md; do
        while IFS=$'\t' read -r kind line; do
            unmarked+="${doc#"$2"/}:${kind#unmarked:}: $line"$'\n'
        done < <(blocks "$doc" | cut -f 1,3 | awk -F'\t' '$1 ~ /^unmarked/ && !seen[$1]++')
    done
    [[ -z $unmarked ]] || fail "command blocks that no line says who runs (<!-- ci -->, <!-- ci: root -->," \
        "<!-- ci: REASON -->, <!-- by hand: REASON --> or <!-- output: SOURCE -->):"$'\n'"$unmarked"
    echo "every command block of README.md and docs/ says who runs it"
    ;;
*)
    echo "usage: command_blocks.sh list DOC | first DOC KIND | first-block DOC KIND | check DIR" >&2
    exit 2
    ;;
esac
