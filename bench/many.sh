#!/usr/bin/env bash
# Many objects in one run: against a private slapd on 127.0.0.1 that holds
# COUNT application objects in one container (.CN=App1.OU=Apps.O=Acme, ...,
# each with a caption, a path and an icon order), all read over ldap:// with
# StartTLS, bound as the server's user with its password file, side by side
# in one hyperfine run, three times (bench/compare.sh), for each COUNT:
#   (a) ldapsearch: one subtree search of the container for the same
#       attributes (the anchor: the first in each table)
#   (b) kavorine '*.OU=Apps.O=Acme' /T /P /I, every object of the container
#   (c) kavorine '**.OU=Apps.O=Acme' /T /P /I, every object of its subtree
#   (d) kavorine - /T /P /I, the COUNT names on standard input
#   (e) ldapsearch: one one-level search whose filter is an OR of the
#       objects' names, (|(cn=App1)(cn=App2)...)
#   (f) ldapsearch -f: COUNT searches on its one connection, one for each
#       object's DN. ldapsearch puts each line of the file into the filter,
#       the base stays: slapd logs a one-level search with the filter
#       (entryDN:distinguishedNameMatch:=DN), which it tests on every entry
#       of the container, not a base search; its cost grows with the container.
#   (g) COUNT runs of kavorine, one for each name, from a shell loop
#   (h) ldapsearch: the subtree search of (a) in pages of the program's size
#       (kListingPageSize, 5,000 entries: -E pr=5000/noprompt), its best
#   (i) ldapsearch: the same in pages of 500 entries, the program's before
# (b) and (c) are left out, with a line that says so, where the program
# answers them with a message. (d) to (g) cost more than the objects grow,
# so that they are measured only up to a count: (d) up to 10,000 (a run of
# 100,000 takes about half a minute), (e) to (g) up to 1,000. slapd tests
# each entry against each term of (e)'s filter and against (f)'s filter in
# each of its searches, about the square of the count: at 10,000 objects one
# search of (e) takes about 10 s, (f) about a minute; at 100,000 (e)'s filter
# (1.3 MB) no longer fits in one argument of a command (128 KiB).
# Each command is a bash command line, whose start hyperfine takes off. Each
# count has a new server, loaded with ldapadd in one go (about 35 s for
# 100,000 objects).
# For each count, the table of bench/compare.sh (its ratios over (a)), then
# the time to the first line that names an object of (a), (b) and (c)
# (bench/first-line.py, three series of ten runs). Then the peak memory of
# each command at each count, and the goals as ratios, ranges over the runs:
# (b)/(a) and (c)/(a) by median at most 1.0 at every count; the first line of
# (b) and (c) within 0.1 s at 100,000 objects; the peak memory of (b) at
# 100,000 objects at most 1.5 times that at 1,000; (d)/(f) at most 1.0 and
# (g)/(b) at least 100 at 1,000; and, with no goal set, (d)/(e) at 1,000 and
# (b)/(i) and (c)/(i) at every count. At 10,000 objects and more, what the
# client costs of its own for each entry (bench/client-cost.sh): the system
# calls (strace -c -f) and the allocations (heaptrack) per entry of (b), (c),
# (h) and (i), and their CPU time in user and system mode (hyperfine's, of the
# runs above), with the goals: the system calls per entry of (b) and (c) at
# most (h)'s, their allocations per entry at most 20, the CPU time of (b) and
# (c) at most 1.0 times (h)'s, and (b)/(h), (c)/(h) at most 0.9 by median.
# Last, on a server of its own, the names
# form with notes of 1 MiB (/A): the peak memory of 1,000 such objects at most
# 2 times that of one (three runs each).
# The server is stopped and removed at the end, however the script ends. The
# whole script takes about 16 minutes on two cores.
#
# Usage: bench/many.sh [COUNT]...    (by default 1000 10000 100000)
# Needs the packages of scripts/install-packages.sh slapd bench.
set -euo pipefail
cd "$(dirname "$0")/.."

counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
for count in "${counts[@]}"; do
    [[ $count =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/many.sh [COUNT]..." >&2; exit 2; }
done
[ "$(printf '%s\n' "${counts[@]}" | sort -u | wc -l)" -eq ${#counts[@]} ] || { echo "many.sh: a count given twice" >&2; exit 2; }
names_up_to=10000  # (d)
pairs_up_to=1000   # (e), (f) and (g)
costs_from=10000   # the client's cost per entry
page_size=$(sed -n 's/^inline constexpr int kListingPageSize = \([0-9]*\);.*/\1/p' nwclient/ldap/read_report.h)
[[ $page_size =~ ^[1-9][0-9]*$ ]] || { echo "many.sh: the program's page size is not in nwclient/ldap/read_report.h" >&2; exit 1; }

program=$(bash bench/build-program.sh)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
container=OU=Apps.O=Acme
base=ou=Apps,o=Acme
attributes="appCaption appPath appIconOrder"

# slapd answers at most 500 entries of a search unless told otherwise, and
# keeps at most 256 MiB; the notes' tree takes 1 GiB.
printf '%s\n' "dn: olcDatabase={1}mdb,cn=config" "changetype: modify" "replace: olcSizeLimit" \
    "olcSizeLimit: unlimited" "-" "replace: olcDbMaxSize" "olcDbMaxSize: 4294967296" >"$work/settings.ldif"

# shellcheck source=bench/objects-tree.sh
. bench/objects-tree.sh
# shellcheck source=bench/ldap-server.sh
. bench/ldap-server.sh
# shellcheck source=bench/compare.sh
. bench/compare.sh
# shellcheck source=bench/client-cost.sh
. bench/client-cost.sh
comparison_shell=bash
hyperfine_options=(--min-runs 5)

quoted() { printf '%q' "$1"; }
kavorine=$(quoted "$program")

# serve COUNT [NOTES_BYTES]: a new server with the tree of COUNT objects, the
# names of its objects in $work/names, their DNs in $work/dns, and the
# settings of the clients.
serve() {
    write_objects_tree "$@" >"$work/tree.json"
    seq "$1" | sed "s/.*/.CN=App&.$container/" >"$work/names"
    seq "$1" | sed "s/.*/cn=App&,$base/" >"$work/dns"
    start_ldap_server "$work/tree.json" "$work/settings.ldif"
    rm "$work/tree.json"
    export NWHOST_TREE=$LDAP_URL NWHOST_USER=$USER_DN NWHOST_PASSWORD_FILE=$USER_PASSWORD_FILE
    ldapsearch="ldapsearch -LLL -ZZ -x -H $(quoted "$LDAP_URL") -D $(quoted "$USER_DN") -y $(quoted "$USER_PASSWORD_FILE")"
    # The same, and the subtree search of (a), split at blanks (no shell).
    ldapsearch_words="ldapsearch -LLL -ZZ -x -H $LDAP_URL -D $USER_DN -y $USER_PASSWORD_FILE"
    subtree_words="-b $base -s sub (objectClass=appApplication) $attributes"
}

# The commands at COUNT, as NAME COMMAND pairs in the array commands.
commands_at() {
    local count=$1 names
    names=$(quoted "$work/names")
    commands=(
        "(a) ldapsearch subtree" "$ldapsearch -b $base -s sub '(objectClass=appApplication)' $attributes"
        "(b) kavorine *.$container" "$kavorine '*.$container' /T /P /I"
        "(c) kavorine **.$container" "$kavorine '**.$container' /T /P /I"
    )
    if [ "$count" -le "$names_up_to" ]; then
        commands+=("(d) kavorine -" "$kavorine - /T /P /I <$names")
    fi
    if [ "$count" -le "$pairs_up_to" ]; then
        commands+=(
            "(e) ldapsearch OR filter" "$ldapsearch -b $base -s one '(|$(printf '(cn=App%d)' $(seq "$count")))' $attributes"
            "(f) ldapsearch -f" "$ldapsearch -b $base -s one -f $(quoted "$work/dns") '(entryDN:distinguishedNameMatch:=%s)' $attributes"
            "(g) $count runs of kavorine" "while IFS= read -r name; do $kavorine \"\$name\" /T /P /I; done <$names"
        )
    fi
    commands+=(
        "(h) ldapsearch paged by $page_size" "$ldapsearch -E pr=$page_size/noprompt -b $base -s sub '(objectClass=appApplication)' $attributes"
        "(i) ldapsearch paged by 500" "$ldapsearch -E pr=500/noprompt -b $base -s sub '(objectClass=appApplication)' $attributes"
    )
}

# Each command, run once, must give every object: a report line for each
# (COUNT lines holding ",Title,") or an entry for each (COUNT "dn:" lines).
# (b) or (c) that does not is left out; the rest go to the array measured.
given() {  # given COMMAND: how many objects its output gives
    bash -c "$1" 2>/dev/null | grep -c -e ',Title,' -e '^dn: ' || true
}
check_commands() {
    local count=$1 index name command objects answer
    measured=()
    for ((index = 0; index < ${#commands[@]}; index += 2)); do
        name=${commands[index]} command=${commands[index + 1]}
        objects=$(given "$command")
        if [ "$objects" -eq "$count" ]; then
            measured+=("$name" "$command")
        elif [[ $name == "(b)"* || $name == "(c)"* ]]; then
            answer=$(bash -c "$command" 2>&1 | grep -v '^$' | head -n 2 | tr '\n' ' ' || true)
            echo "${name%% *} left out: the program answers it with a message, not its objects: $answer"
        else
            echo "many.sh: $name gives $objects objects, not $count" >&2
            exit 1
        fi
    done
}

# The time to the first line of (a) and of those of (b) and (c) measured,
# each command split at blanks, as first-line.py runs it.
first_lines() {
    local count=$1 index lines=()
    for ((index = 0; index < ${#measured[@]}; index += 2)); do
        case ${measured[index]} in
        "(a)"*) lines+=("${measured[index]}" "$ldapsearch_words $subtree_words") ;;
        "(b)"*) lines+=("${measured[index]}" "$program *.$container /T /P /I") ;;
        "(c)"*) lines+=("${measured[index]}" "$program **.$container /T /P /I") ;;
        esac
    done
    printf '%-32s %19s %13s\n' "time to the first line" "median" "ratio"
    python3 bench/first-line.py 3 10 "$work/$count/first-lines.csv" "${lines[@]}"
}

# What the client costs of its own for each entry, for (b), (c), (h) and
# (i), each command split at blanks.
client_costs() {
    local count=$1 index words
    : >"$work/$count/costs.csv"
    for ((index = 0; index < ${#measured[@]}; index += 2)); do
        case ${measured[index]} in
        "(b)"*) words="$program *.$container /T /P /I" ;;
        "(c)"*) words="$program **.$container /T /P /I" ;;
        "(h)"*) words="$ldapsearch_words -E pr=$page_size/noprompt $subtree_words" ;;
        "(i)"*) words="$ldapsearch_words -E pr=500/noprompt $subtree_words" ;;
        *) continue ;;
        esac
        client_cost "$count" "$work/$count/costs.csv" "${measured[index]}" "$words"
    done
    print_client_costs "$count" "$work/$count/costs.csv" "$work/$count"/times-*.csv
}

print_comparison_header
for count in "${counts[@]}"; do
    serve "$count"
    commands_at "$count"
    check_commands "$count"
    compare "$count objects of one container, /T /P /I, bound (ldap:// with StartTLS)" "${measured[@]}"
    mkdir "$work/$count"
    mv "$work"/times-*.csv "$work/peaks" "$work/$count/"
    first_lines "$count"
    if [ "$count" -ge "$costs_from" ]; then
        client_costs "$count"
    fi
    echo
done

# The peak memory of each command (a line) at each count (a column), in KiB.
echo "peak memory (KiB)"
for count in "${counts[@]}"; do
    tail -n +2 "$work/$count/times-1.csv" | cut -d, -f1 | paste -d, - "$work/$count/peaks" | sed "s/^/$count,/"
done | awk -F, '
    !($1 in column) { column[$1] = ++columns; heading[columns] = $1 }
    !(substr($2, 1, 3) in row) { row[substr($2, 1, 3)] = ++rows; name[rows] = $2 }
    { peak[row[substr($2, 1, 3)], column[$1]] = $3 }
    END {
        printf "  %-30s", "objects"
        for (c = 1; c <= columns; c++) printf " %10s", heading[c]
        printf "\n"
        for (r = 1; r <= rows; r++) {
            printf "  %-30s", name[r]
            for (c = 1; c <= columns; c++) printf " %10s", ((r, c) in peak ? peak[r, c] : "-")
            printf "\n"
        }
    }'

# The goals, each a ratio: its range over the runs, by mean and by median
# where it compares times.
echo
printf '%-48s %13s %13s  %s\n' "goal" "by mean" "by median" "at most / least"
measured_at() { [ -d "$work/$1" ]; }
range() {  # range LABEL GOAL, the ratios on standard input, one a line
    awk -v label="$1" -v goal="$2" '
        NR == 1 || $1 < low { low = $1 } NR == 1 || $1 > high { high = $1 }
        END {
            if (NR == 0) printf "  %-46s %13s %13s  %s\n", label, "", "not measured", goal
            else printf "  %-46s %13s %13s  %s\n", label, "", sprintf("%.2f-%.2f", low, high), goal
        }'
}
# time_ratio COUNT NAME OVER GOAL: the ratio of two commands of the table
# at COUNT (NAME and OVER their letters, "(b)"), in each of its runs.
time_ratio() {
    local label="$2/$3, $1 objects"
    if ! measured_at "$1"; then
        range "$label" "$4" </dev/null
        return
    fi
    awk -F, -v name="$2" -v over="$3" -v label="$label" -v goal="$4" '
        FNR == 1 { run++; next }
        substr($1, 1, 3) == name { mean[run, 1] = $2; median[run, 1] = $4; found[1]++ }
        substr($1, 1, 3) == over { mean[run, 2] = $2; median[run, 2] = $4; found[2]++ }
        function range(low, high) { return sprintf("%.2f-%.2f", low, high) }
        END {
            if (found[1] < run || found[2] < run) {
                printf "  %-46s %13s %13s  %s\n", label, "", "not measured", goal
                exit
            }
            for (r = 1; r <= run; r++) {
                rm = mean[r, 1] / mean[r, 2]; rd = median[r, 1] / median[r, 2]
                if (r == 1 || rm < lm) lm = rm; if (r == 1 || rm > hm) hm = rm
                if (r == 1 || rd < ld) ld = rd; if (r == 1 || rd > hd) hd = rd
            }
            printf "  %-46s %13s %13s  %s\n", label, range(lm, hm), range(ld, hd), goal
        }' "$work/$1"/times-*.csv
}
# first_line_ratio COUNT NAME: the median time to the first line of NAME over
# 0.1 s, in each series.
first_line_ratio() {
    if measured_at "$1"; then
        awk -F, -v name="$2" 'substr($1, 1, 3) == name { print $3 / 0.1 }' "$work/$1/first-lines.csv"
    fi | range "first line of $2 / 0.1 s, $1 objects" "at most 1.0"
}
# peak_ratio NAME COUNT OVER_COUNT: the peak memory of NAME at COUNT over that
# at OVER_COUNT.
peak_of() { awk -F, -v name="$2" 'FNR > 1 && substr($1, 1, 3) == name { print FNR - 1 }' "$work/$1/times-1.csv" |
    while read -r line; do sed -n "${line}p" "$work/$1/peaks"; done; }
peak_ratio() {
    if measured_at "$2" && measured_at "$3"; then
        echo "$(peak_of "$2" "$1") $(peak_of "$3" "$1")" | awk 'NF == 2 { print $1 / $2 }'
    fi | range "peak memory of $1, $2 / $3 objects" "at most 1.5"
}
for count in "${counts[@]}"; do
    time_ratio "$count" "(b)" "(a)" "at most 1.0"
    time_ratio "$count" "(c)" "(a)" "at most 1.0"
done
for count in "${counts[@]}"; do
    first_line_ratio "$count" "(b)"
    first_line_ratio "$count" "(c)"
done
peak_ratio "(b)" 100000 1000
time_ratio 1000 "(d)" "(f)" "at most 1.0"
time_ratio 1000 "(g)" "(b)" "at least 100"
time_ratio 1000 "(d)" "(e)" "none set"
for count in "${counts[@]}"; do
    time_ratio "$count" "(b)" "(h)" "at most 0.9"
    time_ratio "$count" "(c)" "(h)" "at most 0.9"
    time_ratio "$count" "(b)" "(i)" "none set"
    time_ratio "$count" "(c)" "(i)" "none set"
done
# cost_goal COUNT NAME COLUMN GOAL: NAME's system calls (2) or allocations
# (3) per entry at COUNT, over (h)'s where GOAL compares them, else the
# figure itself.
cost_goal() {
    local label="$4"
    if [ ! -f "$work/$1/costs.csv" ]; then
        range "$label" "$5" </dev/null
        return
    fi
    awk -F, -v name="$2" -v column="$3" -v over="$6" '
        substr($1, 1, 3) == name { mine = $column }
        substr($1, 1, 3) == "(h)" { theirs = $column }
        END { if (mine != "") print (over == "ratio" ? mine / theirs : mine) }' "$work/$1/costs.csv" |
        range "$label" "$5"
}
# cpu_ratio COUNT NAME: NAME's CPU time (user and system) over (h)'s, in
# each run.
cpu_ratio() {
    measured_at "$1" || { range "CPU time of $2/(h), $1 objects" "at most 1.0" </dev/null; return; }
    awk -F, -v name="$2" '
        FNR == 1 { run++; next }
        substr($1, 1, 3) == name { mine[run] = $5 + $6 }
        substr($1, 1, 3) == "(h)" { theirs[run] = $5 + $6 }
        END { for (r = 1; r <= run; r++) if ((r in mine) && (r in theirs)) print mine[r] / theirs[r] }' \
        "$work/$1"/times-*.csv | range "CPU time of $2/(h), $1 objects" "at most 1.0"
}
for count in "${counts[@]}"; do
    [ "$count" -ge "$costs_from" ] || continue
    for name in "(b)" "(c)"; do
        cost_goal "$count" "$name" 2 "system calls per entry of $name/(h), $count" "at most 1.0" ratio
        cost_goal "$count" "$name" 3 "allocations per entry of $name, $count" "at most 20" figure
        cpu_ratio "$count" "$name"
    done
done

# The names form with notes of 1 MiB: 1 object and 1,000, three runs each.
serve 1000 1048576
head -n 1 "$work/names" >"$work/first-name"
for _ in 1 2 3; do
    for names in first-name names; do
        /usr/bin/time -f %M -o "$work/peak" "$program" - /A <"$work/$names" >/dev/null
        tail -n 1 "$work/peak"
    done | paste -s -d ' '
done >"$work/notes-peaks"
awk '{ print $2 / $1 }' "$work/notes-peaks" |
    range "peak memory of (d), notes of 1 MiB, 1000 / 1 objects" "at most 2.0"
awk '{ printf "  (d) with notes of 1 MiB: %s KiB for 1 object, %s KiB for 1000 (run %d)\n", $1, $2, NR }' "$work/notes-peaks"
