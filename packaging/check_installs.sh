#!/usr/bin/env bash
# Installs the release's Debian packages in a pristine Debian root of each architecture they are built for, as a
# user of that architecture would: the release's repository added with its key (signed-by), both packages installed
# from it with apt-get; /usr/bin/tablecopy run with arguments, exiting 0 and writing nothing; gdb on it, finding the
# debug information only through the installed -dbgsym package, shows the table's bit patterns and the cursor past
# them; then purged, an older version installed and upgraded to the release's by apt-get upgrade, purged again, and
# the root's files are as they were before. Another machine's programs run under qemu-user-static, registered
# in a binfmt_misc of this check's own, inside a user namespace: nothing on the host is registered, installed or
# changed. Its gdb is the host's gdb-multiarch, attached to qemu's stub; this machine's own and i386's, run
# natively, use the gdb of their root.
#   packaging/check_installs.sh [ARCHITECTURE...]       the packages in build/dist, in a fresh copy of each root
#   packaging/check_installs.sh --roots [ARCHITECTURE...]   just make the roots that build/roots lacks
# The roots (mmdebstrap's tarballs, of this machine's Debian release and sources) are kept in build/roots between
# runs; remove it to check from nothing. Needs root (to map every id into the namespace), mmdebstrap, arch-test,
# qemu-user-static and gdb-multiarch. Where no user namespace may be made (a chroot), or it gets no binfmt_misc of
# its own, the architectures that run natively are checked and each other one is named as left out.
set -euo pipefail
# The clone this script is in, whoever owns it: no git is asked, which would refuse another user's.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
cd "$source_dir"
source tests/audits/init.sh
roots=$source_dir/build/roots
dist=$source_dir/build/dist
version=$(cmake -P packaging/reproducible.cmake version)
make_only=false
arguments=("$@") # as given, for the same script again inside a namespace of its own
if [[ ${1:-} == --roots ]]; then
    make_only=true
    shift
fi

# Every release architecture, with how its programs run here: this machine's, then each target record's.
host=$(dpkg --print-architecture)
# The target each is built by names the release's build of its packages (packaging/release's deb-TARGET).
declare -A runner_of=([$host]=native) target_of=()
while IFS=$'\t' read -r target architecture released runner; do
    [[ $released != TRUE ]] || { runner_of[$architecture]=$runner; target_of[$architecture]=$target; }
done < <(cmake -P cmake/targets.cmake DEBIAN_ARCHITECTURE DEBIAN_RELEASE RUNNER)
architectures=("$@")
[[ $# -gt 0 ]] || mapfile -t architectures < <(printf '%s\n' "${!runner_of[@]}" | sort)
for architecture in "${architectures[@]}"; do
    [[ -n ${runner_of[$architecture]:-} ]] || fail "no release architecture named $architecture"
done

# Why another machine's programs cannot run here, when they cannot: then only this machine's own are checked.
left_out=""
if [[ -z ${TABLECOPY_IN_OWN_NAMESPACE:-} ]]; then
    [[ $(id -u) -eq 0 ]] || fail "this check needs root, to map every user and group into a namespace of its own"
    for tool in mmdebstrap:mmdebstrap arch-test:arch-test unshare:util-linux gdb-multiarch:gdb-multiarch; do
        command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is not installed (apt-get install ${tool#*:})"
    done
    if unshare --user true 2>/dev/null; then
        # Another machine's architectures: the same script again, in a new user and mount namespace where every id
        # is itself, which may mount a binfmt_misc of its own, which is what it is for; its ids are mapped from
        # here once it exists. This machine's own need none, and are checked here meanwhile, where the kernel's
        # tracepoints can be read too.
        foreign=() natively=()
        for architecture in "${architectures[@]}"; do
            if [[ ${runner_of[$architecture]} == native ]]; then natively+=("$architecture"); else foreign+=("$architecture"); fi
        done
        inside=""
        if [[ ${#foreign[@]} -gt 0 ]]; then
            handshake=$(mktemp -d)
            at_exit 'rm -rf "$handshake"'
            mkfifo "$handshake/ready" "$handshake/go"
            inner=("${foreign[@]}")
            ! $make_only || inner=(--roots "${inner[@]}")
            TABLECOPY_IN_OWN_NAMESPACE=1 unshare --user --mount bash -c 'echo >"$0/ready" && read -r _ <"$0/go" &&
                exec "$@"' "$handshake" "$0" "${inner[@]}" &
            inside=$!
            # Opened both ways, so that the open cannot wait for a child that is gone.
            exec {ready}<>"$handshake/ready"
            read -r -t 60 -u "$ready" _ || { wait "$inside" || true; fail "the namespace of the check's own was not made"; }
            echo "0 0 4294967295" >"/proc/$inside/uid_map"
            echo "0 0 4294967295" >"/proc/$inside/gid_map"
            echo >"$handshake/go"
        fi
        if [[ ${#natively[@]} -eq 0 ]]; then
            status=0
            wait "$inside" || status=$?
            exit "$status"
        fi
        architectures=("${natively[@]}")
        left_out="its architectures are checked in a namespace of their own"
    else
        left_out="this process may not make a user namespace (in a chroot, or where they are turned off), which a"
        left_out+=" binfmt_misc of the check's own needs"
    fi
fi

# Another machine's programs run through binfmt_misc: this namespace's own, holding qemu-user-static's entries with
# their interpreters opened as they are registered ('F'), so that they run in a root that has no qemu.
if [[ -z $left_out ]] && ! mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
    left_out="this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 and later do)"
fi
declare -A registered=()
checked=()
for architecture in "${architectures[@]}"; do
    runner=${runner_of[$architecture]}
    if [[ $runner != native && -n $left_out ]]; then
        echo "($architecture left out: $left_out)"
        continue
    fi
    checked+=("$architecture")
    [[ $runner != native && -z ${registered[$runner]:-} ]] || continue
    entry=/usr/lib/binfmt.d/$runner.conf
    [[ -f $entry ]] || fail "$entry is missing (apt-get install qemu-user-static)"
    cat "$entry" >/proc/sys/fs/binfmt_misc/register
    registered[$runner]=yes
done
[[ ${#checked[@]} -gt 0 ]] || skip "every architecture asked for is another machine's, and $left_out"
architectures=("${checked[@]}")

# make_root ARCHITECTURE: build/roots/ARCHITECTURE.tar, a minimal Debian root with apt (and gdb where it runs
# natively), unless it is there.
make_root() {
    local architecture=$1 tarball=$roots/$1.tar sources=() file codename
    [[ ! -f $tarball ]] || return 0
    # This machine's release, from this machine's sources.
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [[ -s $file ]] && sources+=("$file")
    done
    mkdir -p "$roots"
    if [[ ${runner_of[$architecture]} == native ]]; then
        # In a mount namespace of its own, where the mounts it makes in the root end with it, however it ends.
        mounts_apart
        "${apart[@]}" mmdebstrap --quiet --mode=root --format=tar --variant=apt --arch="$architecture" --include=gdb \
            --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
            "$codename" "$tarball.partial" "${sources[@]}" </dev/null
    else
        # Another machine's root is set up by this machine's dpkg, whose maintainer scripts run here rather than
        # under qemu, at a fifth of the processor time: the same packages and settings but usrmerge's, whose script
        # would merge this machine's /usr (/usr is merged as debootstrap does it, with usr-is-merged). So that no
        # script can change this machine, they run where all but the root being made in a /tmp of their own is
        # read-only; the tarball leaves on standard output. The loader's cache is the root's own ldconfig's.
        unshare --mount --propagation private bash -euo pipefail -c 'cd / && mount -t tmpfs tmpfs /tmp &&
            mount -t tmpfs tmpfs /dev/shm && mount -o remount,bind,ro / && TMPDIR=/tmp exec mmdebstrap "$@"' \
            guard --quiet --mode=chrootless --format=tar --variant=apt --arch="$architecture" \
            --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr --customize-hook='chroot "$1" /sbin/ldconfig' \
            "$codename" - "${sources[@]}" </dev/null >"$tarball.partial"
    fi
    mv "$tarball.partial" "$tarball"
}

# make_older ARCHITECTURE: an older version of its packages, in $work/older: the release's build of them packaged again
# by CPack at a lower version ("VERSION~older", which Debian orders before VERSION), for the upgrade to the release.
make_older() {
    local architecture=$1 build=$source_dir/build/package
    [[ $architecture == "$host" ]] || build=$source_dir/build/release-builds/deb-${target_of[$architecture]}
    [[ -f $build/CPackConfig.cmake ]] || fail "$architecture: no package build in $build (packaging/release)"
    mkdir -p "$work/older/$architecture"
    printf 'include("%s")\nset(CPACK_PACKAGE_VERSION "%s")\n' "$build/CPackConfig.cmake" "$older" \
        >"$work/older/$architecture/config.cmake"
    cpack --config "$work/older/$architecture/config.cmake" -B "$work/older/$architecture" >/dev/null
}

# check ARCHITECTURE RUNNER: the packages installed, run and debugged in a fresh copy of its root. In the check's
# own user namespace it runs in a mount namespace of its own too, where its mounts end with it; else it ends them.
check() {
    local architecture=$1 runner=$2 root=$work/$1 program=/usr/bin/tablecopy status=0 seen
    local debs=("tablecopy_${version}_$architecture.deb" "tablecopy-dbgsym_${version}_$architecture.deb")
    mkdir "$root"
    # Device nodes cannot be made in a user namespace: the host's serve.
    tar -xf "$roots/$architecture.tar" -C "$root" --exclude='./dev/*'
    local devices=(null zero full random urandom)
    for device in "${devices[@]}"; do
        touch "$root/dev/$device"
        mount --bind "/dev/$device" "$root/dev/$device"
    done
    if [[ -n ${TABLECOPY_IN_OWN_NAMESPACE:-} ]]; then
        # A user namespace may bind /proc only with the mounts beneath it.
        mount --rbind /proc "$root/proc"
    else
        mount --bind /proc "$root/proc"
        # Where the mounts are the machine's own, they are ended here, whatever happens that lets the trap run.
        [[ -n ${TABLECOPY_MOUNTS_APART:-} ]] ||
            at_exit "umount $(printf '%q ' "${devices[@]/#/$root/dev/}" "$root/proc")"
    fi
    # The root as it is before anything of the release's: every path with its owner and mode, and each file's digest,
    # but what apt and dpkg keep of their own runs (their logs, caches, repositories' lists and dpkg's backups, and
    # the empty list of automatically installed packages apt leaves where there was none).
    snapshot() {
        local apart=(\( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./var/log -o -path ./var/cache -o
            -path ./var/lib/apt/lists -o -path './var/lib/dpkg/*-old' -o
            \( -path ./var/lib/apt/extended_states -empty \) \) -prune -o)
        (cd "$root" && find . -xdev "${apart[@]}" -printf '%M %u:%g %p %l\n' | sort &&
            find . -xdev "${apart[@]}" -type f -exec sha256sum {} + | sort)
    }
    local before
    before=$(snapshot)
    # The release's repository, added as a user adds one: its key in /etc/apt/keyrings and a source that names it
    # (signed-by); served from a directory here (file:), as it would be over HTTP. Only its own lists are fetched: the
    # root's Debian lists are the network's, which none of this needs.
    local repository=/srv/tablecopy source=/etc/apt/sources.list.d/tablecopy.sources key=/etc/apt/keyrings/tablecopy.gpg
    local added=("$repository" "$source" "$key") # what the user adds, and later takes away
    [[ -d $root/etc/apt/keyrings ]] || added+=(/etc/apt/keyrings)
    mkdir -p "$root$repository" "$root/etc/apt/keyrings"
    cp "$dist"/{Packages,Release,InRelease,Release.gpg} "${debs[@]/#/$dist/}" "$root$repository/"
    cp "$dist/tablecopy-archive-keyring.gpg" "$root$key"
    printf 'Types: deb\nURIs: file:%s\nSuites: ./\nSigned-By: %s\n' "$repository" "$key" >"$root$source"
    apt_get() {
        chroot "$root" apt-get -q -o Dir::Etc::SourceList="$source" -o Dir::Etc::SourceParts=- "$@" </dev/null \
            >"$root.apt" 2>&1 || { cat "$root.apt"; fail "$architecture: apt-get $*"; }
    }
    installed() { chroot "$root" dpkg-query -W -f='${Version}' tablecopy 2>/dev/null || true; }
    apt_get update
    ! grep -qiE '^(W|E):' "$root.apt" ||
        { cat "$root.apt"; fail "$architecture: apt-get update warned of the repository"; }
    apt_get install -y tablecopy tablecopy-dbgsym
    [[ $(installed) == "$version" ]] || fail "$architecture: apt-get install tablecopy installed '$(installed)'"
    # Run, and under gdb, with each command line users give: gdb stops the program at exit, and looks from main's
    # frame. What the program writes under it goes to a file of its own, which must stay empty.
    local stop=(-ex 'break exit') written=$root/tmp/written-under-gdb arguments words
    for arguments in "${argument_lines[@]}"; do
        read -r -a words <<<"$arguments"
        status=0
        timeout -s KILL "$run_time_limit" chroot "$root" "$program" "${words[@]}" </dev/null >"$root.out" 2>&1 ||
            status=$?
        [[ $status -eq 0 && ! -s $root.out ]] ||
            fail "$architecture: $program $arguments ended with $status, writing:" "$(cat "$root.out")"
        rm -f "$written" "$root/tmp/gdb.socket"
        if [[ $runner == native ]]; then
            # Told not to leave its Python's byte-code caches in the root, which are the debugger's, not the package's,
            # whatever the caller's environment says.
            seen=$(timeout -s KILL "$tool_time_limit" chroot "$root" env PYTHONDONTWRITEBYTECODE=1 gdb -nx -batch \
                "${stop[@]}" \
                -ex "run $arguments </dev/null >/tmp/written-under-gdb 2>&1" "${gdb_at_exit[@]}" "$program" \
                </dev/null 2>&1 | grep '^\$' || true)
        else
            QEMU_GDB=/tmp/gdb.socket timeout -s KILL "$tool_time_limit" chroot "$root" "$program" "${words[@]}" \
                </dev/null >"$written" 2>&1 &
            local stopped=$!
            while [[ ! -S $root/tmp/gdb.socket ]] && kill -0 "$stopped" 2>/dev/null; do sleep 0.1; done
            # Once looked at, the program goes on to its end, as it would have: qemu then has nothing of its own to
            # say (as when gdb ends it), and its status is the program's.
            seen=$(timeout -s KILL "$tool_time_limit" gdb-multiarch -nx -batch -ex "set sysroot $root" \
                -ex "set debug-file-directory $root/usr/lib/debug" -ex "file $root$program" \
                -ex "target remote $root/tmp/gdb.socket" "${stop[@]}" -ex continue "${gdb_at_exit[@]}" -ex continue \
                </dev/null 2>&1 | grep '^\$' || true)
            status=0
            wait "$stopped" || status=$?
            [[ $status -eq 0 ]] ||
                fail "$architecture: under gdb, with \"$arguments\", the program ended with $status, writing:" \
                    "$(cat "$written")"
        fi
        [[ $seen == "$gdb_at_exit_seen" ]] ||
            fail "$architecture: gdb on the installed program, with \"$arguments\", saw:"$'\n'"$seen"
        [[ -f $written && ! -s $written ]] ||
            fail "$architecture: under gdb, with \"$arguments\", the program wrote:" "$(cat "$written")"
    done
    # And started each way users start it (tests/facts/user_starts.cmake), in the root's login environment, with random
    # arguments: by name, by path, relative, through sh, bash and a login bash, the root's own.
    source tests/audits/user_runs.sh >/dev/null
    local way condition named_by through login
    mapfile -t login < <(login_environment /root)
    for way in "${user_starts[@]}"; do
        read -r condition named_by through <<<"$way"
        read -r -a words <<<"$(random_arguments)"
        user_start /root "$program" "$named_by" "$through" "${words[@]}"
        status=0
        timeout -s KILL "$run_time_limit" chroot "$root" env -i -C "$start_directory" "${login[@]}" \
            "${start_command[@]}" </dev/null >"$root.out" 2>&1 || status=$?
        [[ $status -eq 0 && ! -s $root.out ]] ||
            fail "$architecture: started $condition (seed $seed), $program ended with $status, writing:" "$(cat "$root.out")"
    done
    # Seen from the kernel, where no user namespace stands between: this machine's own architecture's program,
    # under every condition users start it in (as CI requires, or else where eBPF can be loaded).
    local seen_from_kernel="" observed=0
    if [[ $architecture == "$host" && -z ${TABLECOPY_IN_OWN_NAMESPACE:-} ]]; then
        [[ ${TABLECOPY_REQUIRE_AUDITS:-} != ON ]] || export TABLECOPY_AUDITS_REQUIRED=1
        # Its scratch directory in the build tree, which it makes where it is started.
        (cd build && ../tests/audits/ebpf_audit.sh g++ -- "$program" "$root") >"$root.ebpf" 2>&1 || observed=$?
        [[ $observed -eq 0 || $observed -eq 77 ]] || { cat "$root.ebpf"; fail "$architecture: seen from the kernel"; }
        seen_from_kernel="; seen from the kernel, it makes only its start-up's calls"
        [[ $observed -eq 0 ]] || seen_from_kernel="; not seen from the kernel: $(sed -n 's/^SKIPPED: //p' "$root.ebpf")"
    fi
    # A user's check of what they downloaded, as docs/release.md gives it, with what this root has (gpgv, sha256sum),
    # as an ordinary user: it passes on the release's files, and fails on them with a byte changed.
    local downloads_checked=""
    if [[ $architecture == "$host" && -z ${TABLECOPY_IN_OWN_NAMESPACE:-} ]]; then
        local downloaded=/tmp/downloaded verify changed
        verify=$(tests/docs_and_records/command_blocks.sh first docs/release.md downloaded)
        [[ -n $verify ]] || fail "docs/release.md has no block that checks the downloads"
        user_check() {
            rm -rf "$root$downloaded"
            mkdir "$root$downloaded"
            cp "$dist"/{SHA256SUMS,SHA256SUMS.asc,tablecopy-archive-keyring.gpg} "$dist/${debs[0]}" "$root$downloaded/"
            chmod -R a+rX "$root$downloaded"
            [[ -z ${1:-} ]] || printf 'X' | dd of="$root$downloaded/$1" bs=1 seek=100 conv=notrunc status=none
            chroot --userspec=nobody:nogroup "$root" env -i PATH=/usr/bin:/bin HOME=/nonexistent \
                bash -euo pipefail -c "cd $downloaded && $verify" </dev/null >"$root.verify" 2>&1
        }
        user_check || { cat "$root.verify"; fail "$architecture: docs/release.md's check of the downloads failed"; }
        for changed in SHA256SUMS "${debs[0]}"; do
            ! user_check "$changed" || fail "$architecture: docs/release.md's check passed $changed with a byte changed"
        done
        rm -rf "$root$downloaded"
        downloads_checked="; docs/release.md's check of the downloads passes as a user, and fails on a changed byte"
    fi

    # Removed and purged; then an older version, installed as it was released, brought up to this one by apt-get
    # upgrade from the repository, and purged too. With the repository and its key gone, the root is as it was.
    apt_get purge -y tablecopy tablecopy-dbgsym
    [[ -z $(installed) && ! -e $root$program ]] || fail "$architecture: purged, tablecopy is still there"
    local olders=("tablecopy_${older}_$architecture.deb" "tablecopy-dbgsym_${older}_$architecture.deb")
    cp "${olders[@]/#/$work/older/$architecture/}" "$root/tmp/"
    apt_get install -y "${olders[@]/#//tmp/}"
    [[ $(installed) == "$older" ]] || fail "$architecture: the older package installed as '$(installed)'"
    apt_get upgrade -y
    [[ $(installed) == "$version" ]] || fail "$architecture: apt-get upgrade left tablecopy at '$(installed)'"
    status=0
    timeout -s KILL "$run_time_limit" chroot "$root" "$program" </dev/null >"$root.out" 2>&1 || status=$?
    [[ $status -eq 0 && ! -s $root.out ]] ||
        fail "$architecture: upgraded, $program ended with $status, writing:" "$(cat "$root.out")"
    apt_get purge -y tablecopy tablecopy-dbgsym
    rm -rf "${added[@]/#/${root:?}}"
    local after
    after=$(snapshot)
    [[ $after == "$before" ]] || fail "$architecture: installed, upgraded and purged, the root differs from before:" \
        "$(diff <(echo "$before") <(echo "$after") | head -n 40)"

    echo "$architecture: installed with apt from the release's signed repository in a pristine root; runs $([[ $runner == native ]] && echo natively || echo "under $runner")" \
        "and exits 0 writing nothing, with no argument, one and many, and started each way users start it; gdb," \
        "through the -dbgsym package, sees the" \
        "${#expected_bits[@]} patterns and $expected_cursor$seen_from_kernel; upgraded from $older, and purged," \
        "the root is as it was$downloads_checked"
}
export -f check
# Each check's mounts in a namespace of its own, where they end with it, however it ends.
mounts_apart
isolated=("${apart[@]}")
older=$version~older
export roots dist version host older

if ! $make_only; then
    for architecture in "${architectures[@]}"; do
        [[ -f $dist/tablecopy_${version}_$architecture.deb ]] ||
            fail "build/dist has no package for $architecture (run packaging/release)"
    done
fi
work=$(mktemp -d)
export work
# Never past a mount, should one outlive its namespace: a root holds the host's devices and /proc.
at_exit 'rm -rf --one-file-system "$work"'
# The architectures side by side, a core each; each one's report in turn.
checks=()
for architecture in "${architectures[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge $(nproc) ]]; do sleep 0.2; done
    {
        # Apart, so that its first failing command ends it.
        (
            make_root "$architecture"
            $make_only || make_older "$architecture"
            $make_only || "${isolated[@]}" bash -euo pipefail -c 'source tests/audits/init.sh && check "$@"' check \
                "$architecture" "${runner_of[$architecture]}"
        ) >"$work/$architecture.log" 2>&1 &
        status=0
        wait $! || status=$?
        echo "$status" >"$work/$architecture.status"
    } &
    checks+=($!)
done
for check in "${checks[@]}"; do wait "$check" || true; done
failed=0
for architecture in "${architectures[@]}"; do
    # A status that could not be written (a full disk, say) is no pass: only a 0 read back is.
    if [[ $(cat "$work/$architecture.status" 2>/dev/null) != 0 ]]; then
        tail -n 40 "$work/$architecture.log"
        failed=$((failed + 1))
    elif $make_only; then
        echo "$architecture: root in build/roots/$architecture.tar"
    else
        tail -n 1 "$work/$architecture.log"
    fi
done
# Another machine's architectures, checked in the namespace meanwhile.
if [[ -n ${inside:-} ]]; then
    wait "$inside" || failed=$((failed + 1))
fi
[[ $failed -eq 0 ]] || fail "$failed of ${#architectures[@]} architectures$([[ -z ${inside:-} ]] ||
    echo ", or the architectures checked in the namespace,") failed"
