#!/usr/bin/env bash
# Makes the Debian 13 (trixie) root that the second Wine lane of the tests
# runs Wine 10 from:
#   make-wine10-root.sh FOLDER      FOLDER/root, once (about 1 GB)
#   make-wine10-root.sh --remove FOLDER
# As root only (debootstrap and chroot). Nothing in the root may start a
# service: its policy-rc.d refuses every start, and nothing of it is mounted
# once this script ends. A root whose making was cut off is made afresh.
set -euo pipefail

remove=false
if [ "${1:-}" = --remove ]; then
    remove=true
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: make-wine10-root.sh [--remove] FOLDER" >&2
    exit 2
fi
folder=$1
root=$folder/root
if [ "$(id -u)" -ne 0 ]; then
    echo "make-wine10-root.sh: the Wine 10 root is made by debootstrap and chroot, which need root" >&2
    exit 1
fi

# Whatever is mounted in the root on this machine (by an earlier version of
# this script, or by hand) is let go before the root is removed or used:
# never remove a folder with the machine's /proc in it.
release_mounts() {
    local mounted
    [ -d "$root" ] || return 0
    mounted=$(findmnt -rn -o TARGET | grep -F "$(realpath "$root")/" | sort -r || true)
    for target in $mounted; do
        umount -l "$target"
    done
}

release_mounts
if $remove; then
    rm -rf "$root"
    exit 0
fi
if [ -f "$root/.made" ]; then
    exit 0
fi
rm -rf "$root"
mkdir -p "$folder"

# Everything is mounted in a mount namespace of this script's own, private:
# no mount reaches the machine's (where / is shared, as under systemd,
# unmounting a bind mount of /dev could otherwise take the machine's
# /dev/pts with it), and all go with the namespace when the steps end,
# however they end.
echo "make-wine10-root.sh: making a Debian 13 root with Wine 10 in $root"
# shellcheck disable=SC2016  # expanded by the shell in the namespace
unshare --mount --propagation private -- bash -euc '
    root=$1
    debootstrap --variant=minbase --include=ca-certificates trixie "$root" http://deb.debian.org/debian
    printf "%s\n" "#!/bin/sh" "# The Wine 10 root of the tests of KAVORINE starts no service." "exit 101" \
        >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    printf "127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n" >"$root/etc/hosts"
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    chroot "$root" dpkg --add-architecture i386
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        wine wine32:i386 wine64
    chroot "$root" apt-get clean
    chroot "$root" wine --version' bash "$root"

# Wine 10 keeps its server's socket in /run/user/UID and fails without it.
mkdir -p -m 700 "$root/run/user/0"
touch "$root/.made"
