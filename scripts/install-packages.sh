#!/usr/bin/env bash
# Installs the Debian packages that building and testing KAVORINE need:
#   build   the Linux program and its tests (the LDAP tests' private slapd among them)
#   windows also the i686 Windows program and Wine to run it
# Does nothing when every package is there already.
set -euo pipefail

build_packages=(cmake make g++ googletest libgtest-dev libgmock-dev nlohmann-json3-dev time
    libldap-dev slapd ldap-utils openssl python3)
windows_packages=(g++-mingw-w64-i686 wine wine32 icoutils python3)

packages=("${build_packages[@]}")
if [ "${1:-build}" = windows ]; then
    packages+=("${windows_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ "${1:-build}" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
# Another process may hold the package lock for a while.
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
