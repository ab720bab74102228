#!/usr/bin/env bash
# Measures KAVORINE on nwclient with hyperfine, each run side by side
# in one hyperfine run with what it is compared with, and prints the mean wall
# time of each command, its ratio to the first command of its comparison, and
# its peak memory (GNU time, one more run):
#   start-up          the sample-tree run beside /bin/true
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

# A tree of $1 objects, each with a caption, a path and an icon order.
write_objects_tree() {
    awk -v count="$1" 'BEGIN {
        printf "{\"objects\": {"
        for (i = 1; i <= count; i++)
            printf "%s\n\".CN=App%d.OU=Apps.O=Acme\": {\"App:Caption\": \"Application %d\", \"App:Path\": \"F:\\\\APPS\\\\APP%d.EXE\", \"App:Icon Order\": %d}", (i > 1 ? "," : ""), i, i, i, i
        printf "}}\n"
    }'
}

printf '%-44s %10s %10s %7s %12s\n' "command" "mean" "std. dev." "ratio" "peak memory"

# One comparison: its title, then pairs of a name and a command (one string,
# split at blanks; no shell), run side by side by one hyperfine run with the
# environment of the call. Prints a line for each command.
compare() {
    local title=$1
    shift
    local arguments=() names=() commands=()
    while [ $# -gt 0 ]; do
        names+=("$1")
        commands+=("$2")
        arguments+=(--command-name "$1" "$2")
        shift 2
    done
    if ! hyperfine --shell=none --warmup 3 --style none --export-csv "$work/times.csv" "${arguments[@]}" \
        >/dev/null 2>"$work/hyperfine.log"; then
        cat "$work/hyperfine.log" >&2
        exit 1
    fi
    echo "$title"
    local index=0 reference="" name mean stddev rest peak
    while IFS=, read -r name mean stddev rest; do
        reference=${reference:-$mean}
        # shellcheck disable=SC2086  # the command is split at blanks, as hyperfine splits it
        /usr/bin/time -f %M -o "$work/peak" ${commands[$index]} >/dev/null 2>&1
        peak=$(tail -n 1 "$work/peak")
        awk -v name="${names[$index]}" -v mean="$mean" -v stddev="$stddev" -v reference="$reference" -v peak="$peak" \
            'BEGIN { printf "  %-42s %7.2f ms %7.2f ms %7.2f %8d KiB\n", name, mean * 1000, stddev * 1000, mean / reference, peak }'
        index=$((index + 1))
    done < <(tail -n +2 "$work/times.csv")
}

(
    unset NWHOST_TREE
    compare "start-up: the sample tree, /T /P /I /A" \
        "/bin/true" "/bin/true" \
        "kavorine" "$program .CN=WordPro.OU=Apps.O=Acme /T /P /I /A"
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
