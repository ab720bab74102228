# shellcheck shell=bash disable=SC2154  # $work is the sourcing script's
# The side-by-side measure of the benchmarks, sourced by bench.sh, ldap.sh,
# revision.sh and many.sh (needs hyperfine and GNU time,
# scripts/install-packages.sh bench).
#
# compare TITLE NAME COMMAND [NAME COMMAND]...
#   Runs the commands (each one string, split at blanks; no shell, unless
#   comparison_shell names one: then each string is a command line of that
#   shell, whose own start hyperfine measures and takes off) side by side in
#   one hyperfine run, three times (comparison_runs), with the environment of
#   the call, and prints TITLE, then a line for each command: the range over
#   the runs of its mean and of its median wall time, of their ratios to
#   those of the first command in the same run, and its peak memory (GNU
#   time, one more run). Options for hyperfine may stand in the array
#   hyperfine_options; its files go to the folder $work, each run's table in
#   $work/times-RUN.csv.
#
# print_comparison_header prints the heading of those lines.

[ -v comparison_runs ] || comparison_runs=3
[ -v comparison_shell ] || comparison_shell=none
[ -v hyperfine_options ] || hyperfine_options=()

print_comparison_header() {
    printf '%-32s %19s %19s %13s %13s %12s\n' "command" "mean" "median" "ratio" "ratio" "peak memory"
    printf '%-32s %19s %19s %13s %13s %12s\n' "" "" "" "by mean" "by median" ""
}

compare() {
    local title=$1
    shift
    local arguments=() commands=() run
    while [ $# -gt 0 ]; do
        arguments+=(--command-name "$1" "$2")
        commands+=("$2")
        shift 2
    done
    for run in $(seq "$comparison_runs"); do
        if ! hyperfine --shell="$comparison_shell" --warmup 3 --style none "${hyperfine_options[@]}" \
            --export-csv "$work/times-$run.csv" "${arguments[@]}" >/dev/null 2>"$work/hyperfine.log"; then
            cat "$work/hyperfine.log" >&2
            exit 1
        fi
    done
    local index words=()
    : >"$work/peaks"
    for index in "${!commands[@]}"; do
        if [ "$comparison_shell" = none ]; then
            read -ra words <<<"${commands[$index]}"
        else
            words=("$comparison_shell" -c "${commands[$index]}")
        fi
        /usr/bin/time -f %M -o "$work/peak" "${words[@]}" >/dev/null 2>&1 || true
        tail -n 1 "$work/peak" >>"$work/peaks"
    done
    local tables=()
    for run in $(seq "$comparison_runs"); do
        tables+=("$work/times-$run.csv")
    done
    echo "$title"
    # Each CSV: a heading, then command,mean,stddev,median,... in seconds.
    awk -F, '
        function range(low, high, unit) {
            return sprintf("%.2f-%.2f%s", low, high, unit)
        }
        FILENAME ~ /peaks$/ { peak[FNR] = $1; next }
        FNR == 1 { run++; next }
        {
            row = FNR - 1; rows = row > rows ? row : rows
            name[row] = $1; mean[run, row] = $2 * 1000; median[run, row] = $4 * 1000
        }
        END {
            for (row = 1; row <= rows; row++) {
                for (r = 1; r <= run; r++) {
                    m = mean[r, row]; d = median[r, row]
                    rm = m / mean[r, 1]; rd = d / median[r, 1]
                    if (r == 1 || m < lm) lm = m; if (r == 1 || m > hm) hm = m
                    if (r == 1 || d < ld) ld = d; if (r == 1 || d > hd) hd = d
                    if (r == 1 || rm < lrm) lrm = rm; if (r == 1 || rm > hrm) hrm = rm
                    if (r == 1 || rd < lrd) lrd = rd; if (r == 1 || rd > hrd) hrd = rd
                }
                printf "  %-30s %19s %19s %13s %13s %8d KiB\n", name[row], range(lm, hm, " ms"),
                    range(ld, hd, " ms"), range(lrm, hrm, ""), range(lrd, hrd, ""), peak[row]
            }
        }' "${tables[@]}" "$work/peaks"
}
