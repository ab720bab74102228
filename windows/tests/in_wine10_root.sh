#!/usr/bin/env bash
# Runs a command of this machine where the tests' Wine 10 lane can reach the
# Debian 13 root that holds Wine 10:
#   in_wine10_root.sh --new|--join HOLDER ROOT FOLDER... -- COMMAND [ARGUMENT]...
# COMMAND runs in the lane's network namespace, where only the loopback is
# up, so that the ports of the lane's servers meet nobody's: --new makes it
# (the step that starts the lane's Wine server, which holds it), --join
# enters the one of the process whose number the file HOLDER gives (that
# Wine server: Wine makes a program's sockets in its server, so the server,
# the tests and their slapd servers must share one namespace). COMMAND also
# runs in a mount namespace of its own, in which ROOT has this machine's
# /dev, /proc and /tmp, TMPDIR where it is set, and each FOLDER at the same
# path. Its Wine runs as
#   chroot ROOT sh -c 'cd DIRECTORY && exec wine PROGRAM...'
# Every mount goes with the namespace when its last process ends, and the
# network namespace with the Wine server: nothing is left on the machine.
# As root only.
set -euo pipefail

if [ "${KAVORINE_IN_WINE10_ROOT:-}" != yes ]; then
    [ $# -ge 5 ] || { echo "usage: in_wine10_root.sh --new|--join HOLDER ROOT FOLDER... -- COMMAND..." >&2; exit 2; }
    case $1 in
    --new)
        exec env KAVORINE_IN_WINE10_ROOT=yes unshare --net --mount --propagation private -- "$0" "$@"
        ;;
    --join)
        holder=$(cat "$2" 2>/dev/null || true)
        if [[ " $* " == *" --gtest_list_tests "* ]]; then
            # CTest asks the test program for its tests before the lane's
            # server runs; a listing needs neither Wine nor a namespace.
            while [ "$1" != -- ]; do shift; done
            shift
            exec "$@"
        fi
        if [ -z "$holder" ] || [ ! -e "/proc/$holder/ns/net" ]; then
            echo "in_wine10_root.sh: the Wine 10 lane's server is not running (no process in $2)" >&2
            exit 1
        fi
        exec env KAVORINE_IN_WINE10_ROOT=yes nsenter "--net=/proc/$holder/ns/net" \
            unshare --mount --propagation private -- "$0" "$@"
        ;;
    *)
        echo "in_wine10_root.sh: --new or --join first, not $1" >&2
        exit 2
        ;;
    esac
fi
unset KAVORINE_IN_WINE10_ROOT
new=false
[ "$1" = --new ] && new=true
root=$3
shift 3
folders=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    folders+=("$1")
    shift
done
shift

if $new; then
    ip link set lo up
fi
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --bind /tmp "$root/tmp"
# The tests keep their folders in TMPDIR where it is set (GoogleTest's
# TempDir), else in /tmp.
if [ -n "${TMPDIR:-}" ] && [ -d "$TMPDIR" ] && [[ $(realpath "$TMPDIR") != /tmp* ]]; then
    folders+=("$(realpath "$TMPDIR")")
fi
for folder in "${folders[@]}"; do
    mkdir -p "$root$folder"
    mount --bind "$folder" "$root$folder"
done
exec "$@"
