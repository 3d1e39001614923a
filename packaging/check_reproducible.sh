#!/usr/bin/env bash
# Reproducibility, judged by Debian's reprotest: packaging/release run twice on copies of a clone of the commit, the
# second build varied in every way reprotest can vary a build on this machine (its path, environment, file order
# through disorderfs, time through faketime, kernel, ASLR, CPU count, host and domain names, home, user and group,
# locale, PATH, time zone and umask), and every file it makes in build/dist compared; reprotest shows diffoscope's
# report of any that differ. Both builds find LLVM's tools first on PATH, by the names the llvm package gives them:
# compared with a release made without them (--against-release), a tool a build found rather than named shows. The builds leave the package workflow's tests out (--untested): they change no byte.
# With --against-release (CI's), the release in build/dist, made from this commit, is the first build: only the
# varied build is made, and compared with what the release holds. With --control, it proves the comparison can
# see: the debug information is left naming the build's own paths (TABLECOPY_MAP_SOURCE_PATHS off), only the build
# path varies, and the check passes only if reprotest reports it.
# Usage: packaging/check_reproducible.sh [--against-release | --control]
set -euo pipefail
# The clone this script is in, whoever owns it: git is told it is safe to read.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
source "$source_dir/tests/audits/init.sh"
require reprotest reprotest
require diffoscope diffoscope
work=$(mktemp -d)
at_exit 'rm -rf "$work"'
chmod 755 "$work"
control=false against_release=false
[[ ${1:-} != --control ]] || control=true
[[ ${1:-} != --against-release ]] || against_release=true

# The clone of a clone another user owns: git's upload-pack, which a clone starts, takes safe.directory only from a
# global or system configuration, so it gets one of this check's own.
printf '[safe]\n\tdirectory = %s\n\tdirectory = %s/.git\n' "$source_dir" "$source_dir" >"$work/gitconfig"
GIT_CONFIG_GLOBAL=$work/gitconfig git clone -q "$source_dir" "$work/sources"
build='packaging/release --untested'
variations=(--variations=+all)
# Tools a machine may hold beside those the toolchains name: LLVM's, unversioned, as the llvm package installs them
# (diffoscope recommends it). The builds find them first on PATH, so that a toolchain that took a tool by what it
# found first makes other bytes than the release did, made where they may be missing.
mkdir "$work/alternatives"
for tool in strip objcopy nm objdump ar ranlib readelf; do
    found=$(command -v "llvm-$tool-14" || true)
    [[ -z $found ]] || ln -s "$found" "$work/alternatives/llvm-$tool"
done
if [[ -n $(ls "$work/alternatives") ]]; then
    build="PATH=$(sh_quoted "$work/alternatives"):\$PATH $build"
else
    echo "(LLVM 14's tools are not installed: the builds meet no alternative tools; apt-get install llvm-14)"
fi
if $control; then
    build="sed -i 's/\"TABLECOPY_MAP_SOURCE_PATHS\": \"ON\"/\"TABLECOPY_MAP_SOURCE_PATHS\": \"OFF\"/' CMakePresets.json && $build"
    variations=("--variations=-all,+build_path")
else
    # The variations this machine cannot apply are named, and left out; the rest stay.
    mounter=() # who mounts disorderfs for the varied build: this user, or the other one through sudo
    if [[ $(id -u) -eq 0 ]] && command -v sudo >/dev/null; then
        # Another user and group, through sudo, with a sudo of this check's own in front of it. reprotest asks
        # sudo to take "localhost" for this host's name (-h), which Debian 12's sudo refuses: the option is dropped.
        # It ends its disorderfs mount with fusermount as the other user, which needs /etc/mtab, which a root made
        # by debootstrap lacks: there that one command runs as root.
        mkdir "$work/bin"
        cat >"$work/bin/sudo" <<'EOF'
#!/bin/bash
[[ $1 != -h ]] || shift 2
if [[ ! -e /etc/mtab ]]; then
    for ((i = 1; i <= $#; i++)); do
        [[ ${!i} != /bin/fusermount ]] || exec /bin/fusermount "${@:i+1}"
    done
fi
exec /usr/bin/sudo "$@"
EOF
        chmod 755 "$work/bin/sudo"
        export PATH=$work/bin:$PATH
        variations+=("--vary=user_group.available+=nobody:nogroup" "--vary=domain_host.use_sudo=1")
        mounter=(sudo -u nobody -g nogroup)
    else
        echo "(another user and group need root and sudo: that variation is left out)"
        variations+=(--vary=-user_group)
        # Without sudo, reprotest gives the build another host and domain name in a user namespace of its own.
        if ! unshare -r --uts true 2>/dev/null; then
            echo "(another host and domain name need a user namespace, which this user may not make here: that" \
                "variation is left out)"
            variations+=(--vary=-domain_host)
        fi
    fi
    # The probe mounts as the user whose build is varied, since that is who mounts it under reprotest: where
    # /dev/fuse is root's alone (the kernel's default mode), root may mount and nobody may not.
    mkdir "$work/probe" "$work/probe/ordered" "$work/probe/disordered"
    [[ ${#mounter[@]} -eq 0 ]] || chown -R nobody:nogroup "$work/probe"
    mounted=$("${mounter[@]}" disorderfs -q "$work/probe/ordered" "$work/probe/disordered" 2>&1) && mounted=yes
    if [[ $mounted == yes ]]; then
        fusermount -u "$work/probe/disordered" 2>/dev/null || umount "$work/probe/disordered"
    else
        echo "(disorderfs cannot mount here as $("${mounter[@]}" id -un) (${mounted:-no FUSE}): the file order" \
            "variation is left out)"
        variations+=(--vary=-fileordering)
    fi
    grep -qx 'et_EE.utf8' <<<"$(locale -a 2>/dev/null)" ||
        fail "the locale reprotest varies to, et_EE.UTF-8, is not installed (apt-get install locales-all)"
fi
# reprotest takes a build as a directory that holds what it made under source-root/.
first_build=()
if $against_release; then
    [[ -f $source_dir/build/dist/SHA256SUMS ]] ||
        fail "build/dist holds no release to compare with (packaging/release)"
    # The release's own bytes: SHA256SUMS and what it lists, not the signatures or the records of the builds, which
    # name their time and machine (the varied build, untested, records and signs nothing).
    mkdir -p "$work/release/source-root/build/dist"
    mapfile -t released < <(cut -c 67- "$source_dir/build/dist/SHA256SUMS")
    (cd "$source_dir/build/dist" && cp -a SHA256SUMS "${released[@]}" "$work/release/source-root/build/dist/")
    first_build=(--control-build "$work/release")
fi
log=$source_dir/build/reprotest.log
mkdir -p "$(dirname "$log")"
status=0
(cd "$work/sources" && reprotest --verbosity 1 --min-cpus 2 "${variations[@]}" "${first_build[@]}" -c "$build" . \
    'build/dist/*') \
    >"$log" 2>&1 || status=$?
if $control; then
    # shellcheck disable=SC2015 # fails unless both hold
    grep -q '^--- ' "$log" && [[ $status -ne 0 ]] ||
        { tail -n 40 "$log"; fail "reprotest saw no difference in builds that name their paths"; }
    echo "with the debug information naming the build's paths, reprotest reports the build path making a difference:"
    grep -m 6 -E '^[│├ ]*(--- |\+\+\+ ).*dist/' "$log" || true
    exit 0
fi
if [[ $status -ne 0 ]]; then
    if grep -q '^Traceback' "$log"; then
        # A build failed, before any comparison: its last words come before reprotest's traceback.
        awk '/^Traceback/ { exit } { print }' "$log" | tail -n 60
        fail "reprotest: a build of the release failed under the variations above (whole log: build/reprotest.log)"
    fi
    cat "$log"
    fail "reprotest: the release is not the same bytes under the variations above"
fi
# reprotest's own account: the variations it applied, and the files it found the same.
grep -E '^INFO:reprotest.build:[A-Z_]+ variation' "$log" | sed 's/^INFO:reprotest.build://' | sort -u
grep -E '^[0-9a-f]{64}  \./build/dist/' "$log" || true
echo "reprotest: the same bytes in every file of the release (its whole log: build/reprotest.log)"
