#!/usr/bin/env bash
# Builds tests/install/subproject, a parent project that embeds tablecopy with add_subdirectory, and fails unless
# tablecopy stayed out of the parent's way: the parent's tests alone, no CPack configuration, the parent's own run
# target, and tablecopy's program built.
# Usage: subproject_check.sh SOURCE_DIR WORK_DIR (where the parent is built: in the build tree, not TMPDIR, which
# may not let programs run)
set -euo pipefail
source "$(dirname "$0")/../audits/init.sh"
source_dir=$1
build=$(mktemp -d "$2/subproject.XXXXXX")
at_exit 'rm -rf "$build"'

cmake -S "$source_dir/tests/install/subproject" -B "$build" -DTABLECOPY_SOURCE_DIR="$source_dir" >"$build.log" 2>&1 ||
    { cat "$build.log"; rm -f "$build.log"; fail "the parent project did not configure"; }
rm -f "$build.log"
cmake --build "$build" --target tablecopy >/dev/null
[[ -x $build/tablecopy/tablecopy ]] || fail "the parent's build has no tablecopy program"

tests=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[[ $tests == parent_runs_tablecopy ]] || fail "the parent's tests are not its own alone:"$'\n'"$tests"
ctest --test-dir "$build" --output-on-failure >/dev/null || fail "the parent's test of the program failed"
for file in CPackConfig.cmake CPackSourceConfig.cmake tablecopy/CPackConfig.cmake; do
    [[ ! -e $build/$file ]] || fail "tablecopy left CPack's $file in the parent's build"
done
run=$(cmake --build "$build" --target run 2>&1) || true
grep -q "the parent's own run target" <<<"$run" || fail "the run target is not the parent's own:"$'\n'"$run"
echo "as a subproject tablecopy adds its program alone: the parent's own tests and run target, no packaging"
