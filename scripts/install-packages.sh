#!/usr/bin/env bash
# Installs the Debian packages that building and testing KAVORINE need:
#   (always)  the Linux program, its LDAP module and its tests (the LDAP
#             tests' private slapd among them)
#   windows   also the i686 Windows program and Wine to run it
#   package   also the manual page's checker, the Debian package's tools and man
#   fuzz      also clang and libFuzzer, for the fuzz targets
#   bench     also hyperfine and GNU time for the benchmarks
# as one or more words, e.g. install-packages.sh windows package. Does nothing
# when every package is there already.
set -euo pipefail

build_packages=(cmake make g++ googletest libgtest-dev libgmock-dev nlohmann-json3-dev
    libldap-dev slapd ldap-utils openssl python3 libgnutls28-dev)
windows_packages=(g++-mingw-w64-i686 wine wine32 icoutils python3)
package_packages=(mandoc dpkg-dev file man-db)
fuzz_packages=(clang-14 libclang-rt-14-dev)
bench_packages=(hyperfine time)

packages=("${build_packages[@]}")
windows=false
for group in "$@"; do
    case $group in
    build) ;;
    windows) packages+=("${windows_packages[@]}") windows=true ;;
    package) packages+=("${package_packages[@]}") ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    *) echo "install-packages.sh: unknown group $group (build, windows, package, fuzz, bench)" >&2; exit 2 ;;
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
# Another process may hold the package lock for a while.
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
"${apt_get[@]}" update -q
"${apt_get[@]}" install -y -q "${missing[@]}"
