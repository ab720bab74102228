#!/usr/bin/env bash
# Installs what the benchmarks need and builds the program (and its LDAP
# module) for speed in build-bench; prints the program's path.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh bench >&2
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target kavorine >/dev/null
echo "$PWD/build-bench/kavorine"
