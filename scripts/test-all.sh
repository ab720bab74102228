#!/usr/bin/env bash
# Installs what is needed, builds the Linux program (plainly and with the
# address and undefined-behaviour sanitizers) and the Windows program, and runs
# every test: the unit tests, the end-to-end tests of the Linux program, the
# LDAP tests against a private slapd, the tests of the Windows program under
# Wine, and the manual page, the install rules and the Debian package
# (scripts/test-package.sh); then runs each fuzz target for a minute from its
# seed corpus and every command that the README shows
# (scripts/run-readme-commands.sh). Last, checks that nothing was left behind:
# nothing new in /tmp, no slapd running, listening on port 389 or enabled
# (scripts/check-nothing-left.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
bash scripts/check-nothing-left.sh before build/tmp-before-test-all.txt

bash scripts/install-packages.sh tests windows package fuzz

jobs=$(nproc)
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=OFF
cmake --build build/win32 -j "$jobs"

cmake -S . -B build/linux -DBUILD_TESTING=ON -DKAVORINE_WINDOWS_BUILD_DIR="$PWD/build/win32"
cmake --build build/linux -j "$jobs"
cmake -S . -B build/sanitize -DBUILD_TESTING=ON -DKAVORINE_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"

ctest --test-dir build/linux --output-on-failure --no-tests=error -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$jobs"

bash scripts/test-package.sh build/linux
bash scripts/run-fuzz-targets.sh -max_total_time=60
bash scripts/run-readme-commands.sh

bash scripts/check-nothing-left.sh after build/tmp-before-test-all.txt
