#!/usr/bin/env bash
# Runs a command of this machine where the tests' Wine 10 lane can reach the
# Debian 13 root that holds Wine 10:
#   in_wine10_root.sh ROOT FOLDER... -- COMMAND [ARGUMENT]...
# COMMAND runs in a network namespace of its own, where only its loopback
# is up (so that the ports of its servers meet nobody's), and in a mount
# namespace of its own, in which ROOT has this machine's /dev, /proc and /tmp
# and each FOLDER at the same path. Its Wine runs as
#   chroot ROOT sh -c 'cd DIRECTORY && exec wine PROGRAM...'
# Every mount goes with the namespace when its last process ends: nothing
# is left mounted on the machine. As root only.
set -euo pipefail

if [ "${KAVORINE_IN_WINE10_ROOT:-}" != yes ]; then
    exec env KAVORINE_IN_WINE10_ROOT=yes unshare --net --mount --propagation private -- "$0" "$@"
fi
unset KAVORINE_IN_WINE10_ROOT
root=$1
shift
folders=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    folders+=("$1")
    shift
done
[ $# -gt 1 ] || { echo "usage: in_wine10_root.sh ROOT FOLDER... -- COMMAND..." >&2; exit 2; }
shift

ip link set lo up
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --bind /tmp "$root/tmp"
for folder in "${folders[@]}"; do
    mkdir -p "$root$folder"
    mount --bind "$folder" "$root$folder"
done
exec "$@"
