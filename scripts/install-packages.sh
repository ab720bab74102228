#!/usr/bin/env bash
# Installs the Debian packages that building and testing KAVORINE need:
#   (always) the Linux program and its tests
#   windows  also the i686 Windows program and Wine to run it
#   fuzz     also clang and libFuzzer, for the fuzz targets
# Takes any of the groups as arguments. Does nothing when every package is
# there already.
set -euo pipefail

build_packages=(cmake make g++ googletest libgtest-dev libgmock-dev nlohmann-json3-dev time)
windows_packages=(g++-mingw-w64-i686 wine wine32 icoutils python3)
fuzz_packages=(clang-14 libclang-rt-14-dev)

packages=("${build_packages[@]}")
windows=false
for group in "$@"; do
    case $group in
    build) ;;
    windows) packages+=("${windows_packages[@]}"); windows=true ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) echo "install-packages.sh: unknown group $group" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if $windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
