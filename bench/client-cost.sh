# shellcheck shell=bash disable=SC2154  # $work is the sourcing script's
# What a client costs of its own for each entry that it lists, sourced by
# many.sh (needs strace and heaptrack, scripts/install-packages.sh bench).
#
# client_cost COUNT CSV NAME COMMAND
#   Runs COMMAND (one string, split at blanks; no shell) twice with this
#   environment, its output dropped: once under strace -c -f for the system
#   calls that it makes, once under heaptrack for its calls to the
#   allocation functions (malloc, new, ...). Appends NAME,CALLS,ALLOCATIONS
#   to CSV, each per entry (over COUNT).
#
# print_client_costs COUNT CSV TIMES...
#   Prints a line for each command of CSV: its system calls and allocations
#   per entry, and the range over the hyperfine tables TIMES (their runs of
#   the same commands) of its mean CPU time in user and in system mode.

client_cost() {
    local count=$1 csv=$2 name=$3 words calls allocations
    read -ra words <<<"$4"
    strace -f -c -o "$work/strace.txt" "${words[@]}" >/dev/null 2>&1 || true
    calls=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
    heaptrack -o "$work/heaptrack" "${words[@]}" >/dev/null 2>"$work/heaptrack.log" || true
    allocations=$(awk '$1 == "allocations:" { print $2 }' "$work/heaptrack.log")
    rm -f "$work"/heaptrack.* "$work/strace.txt"
    if [ -z "$calls" ] || [ -z "$allocations" ]; then
        echo "client-cost.sh: $name could not be measured" >&2
        exit 1
    fi
    awk -v name="$name" -v calls="$calls" -v allocations="$allocations" -v count="$count" \
        'BEGIN { printf "%s,%.2f,%.2f\n", name, calls / count, allocations / count }' >>"$csv"
}

print_client_costs() {
    local count=$1 csv=$2
    shift 2
    printf '%-32s %13s %13s %19s %19s\n' "client cost, $count objects" "calls/entry" "allocs/entry" "user (CPU)" "system (CPU)"
    # Each hyperfine table: command,mean,stddev,median,user,system,... in seconds.
    awk -F, '
        function range(low, high) { return sprintf("%.0f-%.0f ms", low, high) }
        FILENAME == costs { name[++rows] = $1; calls[rows] = $2; allocations[rows] = $3; next }
        FNR == 1 { next }
        {
            user = $5 * 1000; kernel = $6 * 1000
            if (!($1 in low_user) || user < low_user[$1]) low_user[$1] = user
            if (!($1 in high_user) || user > high_user[$1]) high_user[$1] = user
            if (!($1 in low_kernel) || kernel < low_kernel[$1]) low_kernel[$1] = kernel
            if (!($1 in high_kernel) || kernel > high_kernel[$1]) high_kernel[$1] = kernel
        }
        END {
            for (row = 1; row <= rows; row++) {
                n = name[row]
                printf "  %-30s %13s %13s %19s %19s\n", n, calls[row], allocations[row],
                    range(low_user[n], high_user[n]), range(low_kernel[n], high_kernel[n])
            }
        }' costs="$csv" "$csv" "$@"
}
