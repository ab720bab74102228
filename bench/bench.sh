#!/usr/bin/env bash
# Measures KAVORINE on nwclient with hyperfine, each run side by side
# in one hyperfine run with what it is compared with, three times, and prints
# for each command the range of its mean and of its median wall time over the
# three runs, the range of their ratios to the first command of its
# comparison, and its peak memory (GNU time, one more run); bench/compare.sh:
#   start-up          the sample-tree run and the usage screen beside /bin/true
#   notes             notes of 1, 16 and 64 MiB (/A) beside cat of the same
#                     notes bytes from a file
#   trees             trees of 1,000 and 100,000 objects (/T /P /I) beside cat
#                     of the tree file
# Needs the packages of scripts/install-packages.sh bench (hyperfine, time).
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(bash bench/build-program.sh)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Notes of $1 MiB, lines ending in CR LF: their bytes in $2, and a tree of one
# object holding them in $3.
write_notes() {
    awk -v bytes=$(( $1 * 1048576 )) -v raw="$2" -v tree="$3" 'BEGIN {
        printf "{\"objects\": {\".CN=App1.O=Acme\": {\"App:Caption\": \"Notes\", \"App:Administrator Notes\": \"" >tree
        line = "A line of the administrator notes, ending in CR LF"   # 50 bytes, then CR LF
        for (written = 0; written + 52 <= bytes; written += 52) {
            printf "%s\r\n", line >raw
            printf "%s\\r\\n", line >tree
        }
        for (; written < bytes; written++) {
            printf "x" >raw
            printf "x" >tree
        }
        printf "\"}}}\n" >tree
    }'
}

# shellcheck source=bench/objects-tree.sh
. bench/objects-tree.sh
# shellcheck source=bench/compare.sh
. bench/compare.sh
print_comparison_header

(
    unset NWHOST_TREE
    compare "start-up: the sample tree, /T /P /I /A" \
        "/bin/true" "/bin/true" \
        "kavorine" "$program .CN=WordPro.OU=Apps.O=Acme /T /P /I /A"
    hyperfine_options=(--ignore-failure)  # the usage screen ends with exit status 1
    compare "start-up: the usage screen, /?" \
        "/bin/true" "/bin/true" \
        "kavorine" "$program /?"
)

for mib in 1 16 64; do
    write_notes "$mib" "$work/notes-$mib.txt" "$work/notes-$mib.json"
    NWHOST_TREE=$work/notes-$mib.json compare "notes of $mib MiB, /A" \
        "cat of the notes bytes" "cat $work/notes-$mib.txt" \
        "kavorine" "$program .App1.Acme /A"
done

for count in 1000 100000; do
    write_objects_tree "$count" >"$work/objects-$count.json"
    NWHOST_TREE=$work/objects-$count.json compare "tree of $count objects, /T /P /I" \
        "cat of the tree file" "cat $work/objects-$count.json" \
        "kavorine" "$program .App$count.Apps.Acme /T /P /I"
done
