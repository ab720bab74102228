#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz, with clang++-14) and runs every target
# that fuzz/CMakeLists.txt lists, all side by side, each from a copy of its
# seed corpus (the checked-in corpus does not grow) with the shared dictionary
# and the libFuzzer options given. Prints one line of figures per target. A
# crash, leak, timeout or running out of memory fails the script, and the
# input that caused it is printed in hexadecimal.
#
# Usage: scripts/run-fuzz-targets.sh [--jobs N] libFuzzer-option...
#   --jobs N  N fuzzing processes per target (libFuzzer's -jobs and -workers);
#             each process takes the options given, -runs= included.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=1
if [ "${1:-}" = --jobs ]; then
    jobs=$2
    shift 2
fi

bash scripts/install-packages.sh fuzz
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DKAVORINE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz -j 8 >/dev/null
targets=build/fuzz/fuzz/fuzz-targets.txt
dictionary=$PWD/fuzz/kavorine.dict

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target in its own folder: corpus/, artifacts/ and its logs.
run_target() {
    local name=$1 program=$2 corpus=$3
    shift 3
    local folder=$work/$name
    mkdir -p "$folder/corpus" "$folder/artifacts"
    cp "$corpus"/* "$folder/corpus/"
    local parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
    (cd "$folder" && "$program" -dict="$dictionary" -artifact_prefix=artifacts/ -timeout=10 -print_final_stats=1 \
        "${parallel[@]}" "$@" corpus >log 2>&1)
}

# The figures of a finished target, from the logs of its processes (with
# --jobs, fuzz-N.log each; log repeats them): executions, executions per
# second and the edges covered, each summed or the largest over the processes.
figures() {
    local folder=$1
    local logs=("$folder"/fuzz-*.log)
    [ -e "${logs[0]}" ] || logs=("$folder/log")
    cat "${logs[@]}" | awk '
        /^stat::number_of_executed_units:/ { runs += $2 }
        /^stat::average_exec_per_sec:/ { speed += $2 }
        { for (i = 1; i < NF; i++) if ($i == "cov:" && $(i + 1) > cov) cov = $(i + 1) }
        END { printf "%12d %10d %9d", runs, speed, cov }'
}

names=()
pids=()
while read -r name program corpus; do
    run_target "$name" "$program" "$corpus" "$@" &
    names+=("$name")
    pids+=($!)
done <"$targets"

failed=0
printf '%-14s %12s %10s %9s %8s\n' "target" "executions" "exec/s" "coverage" "crashes"
for index in "${!names[@]}"; do
    name=${names[$index]}
    folder=$work/$name
    status=0
    wait "${pids[$index]}" || status=$?
    crashes=$(find "$folder/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
    [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
    printf '%-14s %s %8d\n' "$name" "$(figures "$folder")" "$crashes"
    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
        failed=1
        echo "---- $name failed (status $status); the end of its log:"
        tail -n 80 "$folder/log" || true
        for input in $(find "$folder/artifacts" -type f ! -name 'slow-unit-*'); do
            echo "---- $name: the input in $(basename "$input"), in hexadecimal:"
            od -A x -t x1z -v "$input"
        done
    fi
done
exit $failed
