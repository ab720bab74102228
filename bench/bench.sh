#!/usr/bin/env bash
# Prints the wall time and peak memory of single runs of KAVORINE on the host
# client: against the sample tree beside a minimal process, against notes of
# 1, 16 and 64 MiB, and against trees of 1,000 and 100,000 objects.
# Needs the packages of scripts/install-packages.sh (GNU time among them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target kavorine >/dev/null
program=$PWD/build-bench/kavorine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree of one object whose notes are lines ending in CR LF, $1 MiB in all.
write_notes_tree() {
    awk -v bytes=$(( $1 * 1048576 )) 'BEGIN {
        printf "{\"objects\": {\".CN=App1.O=Acme\": {\"App:Caption\": \"Notes\", \"App:Administrator Notes\": \""
        line = "A line of the administrator notes, ending in CR LF"   # 50 bytes, then CR LF
        for (written = 0; written + 52 <= bytes; written += 52)
            printf "%s\\r\\n", line
        for (; written < bytes; written++)
            printf "x"
        printf "\"}}}\n"
    }'
}

# A tree of $1 objects, each with a caption, a path and an icon order.
write_objects_tree() {
    awk -v count="$1" 'BEGIN {
        printf "{\"objects\": {"
        for (i = 1; i <= count; i++)
            printf "%s\n\".CN=App%d.OU=Apps.O=Acme\": {\"App:Caption\": \"Application %d\", \"App:Path\": \"F:\\\\APPS\\\\APP%d.EXE\", \"App:Icon Order\": %d}", (i > 1 ? "," : ""), i, i, i, i
        printf "}}\n"
    }'
}

# Runs the command once and prints its line: wall seconds, peak resident KiB,
# exit status and the bytes it wrote on standard output.
measure() {
    local label=$1
    shift
    /usr/bin/time -f "%e %M %x" -o "$work/time" "$@" >"$work/output" 2>/dev/null || true
    read -r seconds kib status <"$work/time"
    printf '%-34s %8s s %10s KiB %6s %12s\n' "$label" "$seconds" "$kib" "$status" "$(stat -c %s "$work/output")"
}

printf '%-34s %10s %14s %6s %12s\n' "run" "wall time" "peak memory" "status" "output bytes"
measure "minimal process (/bin/true)" /bin/true
measure "sample tree, /T /P /I /A" env -u NWHOST_TREE "$program" .CN=WordPro.OU=Apps.O=Acme /T /P /I /A

for mib in 1 16 64; do
    write_notes_tree "$mib" >"$work/notes-$mib.json"
    measure "notes of $mib MiB, /A" env NWHOST_TREE="$work/notes-$mib.json" "$program" .App1.Acme /A
done

for count in 1000 100000; do
    write_objects_tree "$count" >"$work/objects-$count.json"
    measure "tree of $count objects, /T /P /I" \
        env NWHOST_TREE="$work/objects-$count.json" "$program" ".App$count.Apps.Acme" /T /P /I
done
