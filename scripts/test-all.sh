#!/usr/bin/env bash
# Installs what is needed, builds the Linux program (plainly and with the
# address and undefined-behaviour sanitizers) and the Windows program, and runs
# every test: the unit tests, the end-to-end tests of the Linux program, the
# LDAP tests against a private slapd, the tests of the Windows program under
# this machine's Wine and (as root) under Wine 10 from a Debian 13 root made
# in build/wine10 (scripts/make-wine10-root.sh), and the manual page, the
# install rules and the Debian package (scripts/test-package.sh); then runs
# each fuzz target for a minute from its seed corpus and every command that
# the README and the files of docs/ show (scripts/run-readme-commands.sh).
# Each step has a TMPDIR of its own, removed at the end. Last, checks that
# nothing was left behind (scripts/check-nothing-left.sh): nothing in a step's TMPDIR, none of the
# names that the steps' tools are known to make in /tmp and the home folder
# (other programs' files there are not looked at), no slapd or Wine server
# of the run's running, nothing mounted in the build folder, nothing
# listening on port 389, no slapd service enabled.
#
# Each step's output goes to the terminal and to build/test-all/STEP.log as
# well. Where a step fails, the run stops with a line that names the step,
# the command and its log; the last line says which steps passed.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=build/test-all
rm -rf "$logs"
mkdir -p "$logs"
# The steps by name, in the order in which they began.
order=()
# Runs a command of the step NAME, its output (standard error with standard
# output) also in the step's log; where it fails, ends the run with two lines
# on standard error, which name the step and its log, and the steps that
# passed:  in_step NAME COMMAND...
in_step() {
    local name=$1 status=0
    [[ " ${order[*]} " == *" $name "* ]] || order+=("$name")
    "${@:2}" 2>&1 | tee -a "$logs/$name.log" || status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] && return 0
    echo "test-all.sh: the step $name failed (exit status $status): ${*:2}; its output is in $logs/$name.log" >&2
    local step passed=()
    for step in "${order[@]}"; do
        [ "$step" = "$name" ] || passed+=("$step")
    done
    echo "test-all.sh: steps passed: ${passed[*]:-none}; failed: $name" >&2
    exit "$status"
}

in_step snapshot bash scripts/check-nothing-left.sh before build/tmp-before-test-all.txt
# Each step's TMPDIR is a folder of its own in /tmp (or TMPDIR), with a
# short path: the LDAP tests' private slapd servers keep their ldapi sockets
# in folders named for the test below it.
declare -A steps=()
trap 'rm -rf "${steps[@]}"' EXIT
# Runs a command of a step with the step's own TMPDIR:  step NAME COMMAND...
step() {
    [ -n "${steps[$1]:-}" ] || steps[$1]=$(mktemp -d -t kavorine-XXXXXX)
    TMPDIR=${steps[$1]} in_step "$@"
}

# The second Wine lane, Wine 10 from a Debian 13 root in build/wine10, needs
# root (debootstrap, chroot and the lane's namespaces); its packages are
# installed only for it.
wine10_lane=false
groups=(tests windows package fuzz)
if [ "$(id -u)" -eq 0 ]; then
    wine10_lane=true
    groups+=(wine10)
fi

step install bash scripts/install-packages.sh "${groups[@]}"

wine10=()
if $wine10_lane; then
    step wine10 bash scripts/make-wine10-root.sh build/wine10
    wine10=(-DKAVORINE_WINE10_ROOT="$PWD/build/wine10/root")
else
    echo "test-all.sh: not root: the Wine 10 lane of the Windows tests is left out (see the README)"
fi

jobs=$(nproc)
step win32 cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=OFF
step win32 cmake --build build/win32 -j "$jobs"
# The release archive, build/win32/KAVORINE-<version>-win32.zip, which the
# tests under Wine check (windows/archive/archive.cmake).
step win32 cmake --build build/win32 --target package

step linux cmake -S . -B build/linux -DBUILD_TESTING=ON -DKAVORINE_WINDOWS_BUILD_DIR="$PWD/build/win32" "${wine10[@]}"
step linux cmake --build build/linux -j "$jobs"
step sanitize cmake -S . -B build/sanitize -DBUILD_TESTING=ON -DKAVORINE_SANITIZE=ON
step sanitize cmake --build build/sanitize -j "$jobs"

step ctest ctest --test-dir build/linux --output-on-failure --no-tests=error -j "$jobs"
step ctest bash scripts/skipped-tests.sh build/linux
step ctest-san ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$jobs"
step ctest-san bash scripts/skipped-tests.sh build/sanitize

step package bash scripts/test-package.sh build/linux
step fuzz bash scripts/run-fuzz-targets.sh -max_total_time=60
step readme bash scripts/run-readme-commands.sh

for name in "${!steps[@]}"; do
    echo "test-all.sh: the step $name had the TMPDIR ${steps[$name]}"
done
in_step leftovers bash scripts/check-nothing-left.sh after build/tmp-before-test-all.txt "${steps[@]}"
echo "test-all.sh: steps passed: ${order[*]}"
