#!/usr/bin/env bash
# Installs the Debian packages that building and testing KAVORINE need:
#   (always)  the Linux program and its LDAP module
#   slapd     also slapd and the LDAP tools, for a private slapd
#             (scripts/private-slapd.sh)
#   tests     also GoogleTest, gdb (its gcore makes a core dump of a running
#             program) and what the slapd group holds, for the tests
#   windows   also the i686 Windows program, mandoc for the manual page in
#             its archive, and Wine to run it (this adds i386 as a foreign
#             architecture of dpkg)
#   package   also the manual page's checker, the Debian package's tools,
#             lintian and man
#   fuzz      also clang and libFuzzer, for the fuzz targets
#   wine10    also debootstrap and iproute2, for the Debian 13 root of the
#             Wine 10 lane of the tests (scripts/make-wine10-root.sh)
#   bench     also hyperfine, GNU time, strace and heaptrack for the benchmarks
# as one or more words, e.g. install-packages.sh tests windows. Does nothing
# when every package is there already; otherwise prints one line saying what
# it installs before apt-get (through sudo, unless run as root) asks for
# anything.
#
# No service starts during the install (scripts/no-service-starts.sh), and
# slapd's is disabled afterwards, so that nothing listens on port 389 or on
# ldapi. The tests start slapd servers of their own.
set -euo pipefail

program_packages=(cmake make g++ nlohmann-json3-dev libldap-dev libsasl2-dev libgnutls28-dev libbsd-dev)
slapd_packages=(slapd ldap-utils openssl python3)
test_packages=(googletest libgtest-dev libgmock-dev gdb "${slapd_packages[@]}")
windows_packages=(g++-mingw-w64-i686 wine wine32 icoutils python3 mandoc)
package_packages=(mandoc dpkg-dev file man-db lintian)
fuzz_packages=(clang-14 libclang-rt-14-dev)
bench_packages=(hyperfine time strace heaptrack)
wine10_packages=(debootstrap iproute2)

packages=("${program_packages[@]}")
windows=false
for group in "$@"; do
    case $group in
    build) ;;
    slapd) packages+=("${slapd_packages[@]}") ;;
    tests) packages+=("${test_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") windows=true ;;
    package) packages+=("${package_packages[@]}") ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    wine10) packages+=("${wine10_packages[@]}") ;;
    *)
        echo "install-packages.sh: unknown group $group (slapd, tests, windows, package, fuzz, bench, wine10)" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        && [[ " ${missing[*]} " != *" $package "* ]]; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
by=""
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
    by=" with sudo"
fi
foreign=""
if $windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
    foreign=", adding the i386 architecture"
fi
echo "install-packages.sh: installing$by${foreign}: ${missing[*]}"

if [ -n "$foreign" ]; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
# Another process may hold the package lock for a while.
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt_get[@]}" update -q

# No service starts while the packages install (scripts/no-service-starts.sh).
"${as_root[@]}" bash "$(dirname "$0")/no-service-starts.sh" "${apt_get[@]}" install -y -q "${missing[@]}"
[[ " ${missing[*]} " == *" slapd "* ]] || exit 0

# The service stays off at boot too: its start links become stop links, which
# systemd's generator for init scripts follows as well.
"${as_root[@]}" update-rc.d slapd disable
if [ -d /run/systemd/system ]; then
    "${as_root[@]}" systemctl daemon-reload
fi
