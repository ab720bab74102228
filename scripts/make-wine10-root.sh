#!/usr/bin/env bash
# Makes the Debian 13 (trixie) root that the second Wine lane of the tests
# runs Wine 10 from:
#   make-wine10-root.sh FOLDER      FOLDER/root, once (about 1 GB)
#   make-wine10-root.sh --remove FOLDER
#   make-wine10-root.sh --mirror        prints the mirror it would use
# As root only (debootstrap and chroot). Nothing in the root may start a
# service: its policy-rc.d refuses every start, and nothing of it is mounted
# once this script ends. A root whose making was cut off is made afresh.
# debootstrap takes Debian 13 from this machine's own Debian mirror: the
# first of its apt sources (sources.list and sources.list.d, in the one-line
# or the deb822 form, as apt itself reads them) whose archive calls itself
# Debian, not its security archive nor backports; deb.debian.org where there
# is none, as on a machine that is not Debian's or whose package lists were
# never fetched.
set -euo pipefail

fallback_mirror=http://deb.debian.org/debian

# The mirror, as above. apt knows an archive's label from the Release file
# that apt-get update fetched: "Debian" for the main archive (its -updates
# too), "Debian-Security" and "Debian Backports" for the others.
debian_mirror() {
    local type uri label
    # shellcheck disable=SC2016  # apt's own fields, not the shell's
    while read -r type uri label; do
        if [ "$type" = deb ] && [ "$label" = Debian ] && [[ $uri == http://* || $uri == https://* ]]; then
            echo "${uri%/}"
            return
        fi
    done < <(apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(LABEL)' 2>/dev/null || true)
    echo "$fallback_mirror"
}

remove=false
case ${1:-} in
--remove)
    remove=true
    shift
    ;;
--mirror)
    debian_mirror
    exit 0
    ;;
esac
if [ $# -ne 1 ]; then
    echo "usage: make-wine10-root.sh [--remove] FOLDER | --mirror" >&2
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
# Where / is not a mount point, as in a chroot, its mounts cannot be made
# private (unshare says "cannot change root filesystem propagation: Invalid
# argument"), and a mount in the root could reach the machine's.
if ! refusal=$(unshare --mount --propagation private -- true 2>&1); then
    why="no private mount namespace for the root's mounts (${refusal:-unshare failed})"
    if [ -r /proc/self/mountinfo ] && ! awk '$5 == "/" { found = 1 } END { exit !found }' /proc/self/mountinfo; then
        why+=": / is not a mount point here, as in a chroot; bind-mount the chroot's folder onto itself from outside it (mount --rbind FOLDER FOLDER), then run this again there"
    fi
    echo "make-wine10-root.sh: $why" >&2
    exit 1
fi
mirror=$(debian_mirror)
echo "make-wine10-root.sh: making a Debian 13 root with Wine 10 in $root from $mirror"
# shellcheck disable=SC2016  # expanded by the shell in the namespace
unshare --mount --propagation private -- bash -euc '
    root=$1 mirror=$2
    debootstrap --variant=minbase --include=ca-certificates trixie "$root" "$mirror"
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
    chroot "$root" wine --version' bash "$root" "$mirror"

# Wine 10 keeps its server's socket in /run/user/UID and fails without it.
mkdir -p -m 700 "$root/run/user/0"
touch "$root/.made"
