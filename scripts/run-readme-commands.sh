#!/usr/bin/env bash
# Runs the commands that README.md and the files of docs/ show, as written,
# so that none of them rots: every ```sh block, each as one bash script
# (set -euo pipefail) from the top of the source tree, and every ```text
# block marked as a transcript, whose output must be the bytes shown. The
# README's blocks run first, in its order, then those of each docs/*.md, the
# files in the order of their names and each in its own order: a block may
# use what a block before it made (the README's first command builds
# build/sample, docs/building.md's "By hand" build/linux).
#   run-readme-commands.sh [SECTION...]
# With SECTIONs (headings' words, as "By hand"), only the blocks under those
# headings run, in whichever file they are.
#
# A block may carry marks, HTML comments on the lines right before its fence:
#   <!-- ci: skip line N: REASON -->   its Nth line is not run; REASON is printed
#   <!-- ci: exit status N: REASON --> the block must end with exit status N
#   <!-- ci: no terminal: REASON -->   the block runs without a controlling
#       terminal (setsid), as a batch job does: a program that would ask at
#       the terminal of the run's own user does not
#   <!-- ci: file PATH -->             the block is the text of the file PATH
#       of the source tree, byte for byte
#   <!-- ci: transcript -->            a text block: "$ COMMAND", then what
#       it prints (standard output and standard error); a last line ending in "$ " is the next prompt, after
#       output that ends without a line feed. A terminal shows no CR bytes,
#       so they are left out of the comparison.
#
# The commands run as in a newcomer's shell: without nwclient's settings
# (NWHOST_*), with a HOME of this run's own (what they keep in ~, such as
# cmake --install --prefix ~/.local, stays out of the machine's) and each
# block with a TMPDIR of its own (short, for the sockets that tests make in
# it). A block must leave nothing behind: its TMPDIR must be empty when it
# ends (what it leaves there, a newcomer's run leaves in /tmp), and neither
# /tmp nor the machine's home folder may hold anything new of the names that
# the project's tools are known to make there, nor may a slapd or Wine
# server of the block's still run (scripts/check-nothing-left.sh); the run's
# HOME must be empty when the last block has run (a later block may undo an
# earlier one's install). HOME and the TMPDIRs are removed at the end. As
# root without sudo (a fresh Debian machine has none), sudo runs the command
# itself, as root leaving sudo out would.
# Logs: build/readme-commands/.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=$PWD/build/readme-commands
rm -rf "$logs"
mkdir -p "$logs/home"
temporary=""
trap 'rm -rf "$logs/home" $temporary' EXIT
sections=("$@")
for name in $(compgen -e); do
    case $name in NWHOST_*) unset "$name" ;; esac
done

# The files whose blocks run, in the order in which they run.
files=(README.md docs/*.md)

# The blocks to run as records, each ended by a form feed: a line with the
# file, the line of the fence in it, the block's kind and the heading it is
# under, its marks one a line, a line "--", then its lines.
blocks() {
    awk '
        FNR == 1 { heading = ""; marks = ""; inside = 0 }
        !inside && /^#+ / { heading = $0; sub(/^#+ /, "", heading) }
        /^<!-- ci: .* -->$/ { marks = marks substr($0, 10, length($0) - 13) "\n"; next }
        !inside && /^```[a-z]+$/ { inside = 1; kind = substr($0, 4); start = FNR; body = ""; next }
        inside && /^```$/ {
            inside = 0
            if (marks ~ /(^|\n)file /)
                kind = "file"
            if (kind == "sh" || kind == "file" || (kind == "text" && marks ~ /(^|\n)transcript\n/))
                printf "%s %d %s %s\n%s--\n%s\f", FILENAME, start, kind, heading, marks, body
            marks = ""
            next
        }
        inside { body = body $0 "\n"; next }
        /[^ ]/ { marks = "" }
    ' "${files[@]}"
}

# Runs a script in the newcomer's shell, with the TMPDIR $block (with
# --no-terminal first, in a session of its own that has no controlling
# terminal); gives its exit status.
run() {
    local sudo_stand_in="" detached=()
    if [ "$1" = --no-terminal ]; then
        detached=(setsid --wait)
        shift
    fi
    if [ "$(id -u)" -eq 0 ] && ! command -v sudo >/dev/null; then
        sudo_stand_in='sudo() { "$@"; }'
    fi
    HOME=$logs/home TMPDIR=$block "${detached[@]}" bash -c "set -euo pipefail
$sudo_stand_in
$1" </dev/null
}

# Where the logs of the block at line $1 of $file begin: the file's path
# with "-" for "/", and the line (then .log, .before, .left).
logs_of() {
    echo "$logs/${file//\//-}-line-$1"
}

# A block's TMPDIR, $block, in /tmp (a short path, for the sockets of the
# private slapd servers that the LDAP tests start in folders named for the
# test), after a note of what the machine holds.
start_block() {
    bash scripts/check-nothing-left.sh before "$(logs_of "$1").before"
    block=$(mktemp -d /tmp/readme.XXXXXX)
    temporary+=" $block"
}

# What the block at line $1 of $file left behind (in its TMPDIR, in /tmp, in the
# home folder, running), then its TMPDIR removed.
end_block() {
    local log
    log=$(logs_of "$1").left
    bash scripts/check-nothing-left.sh after "$(logs_of "$1").before" "$block" >"$log" 2>&1 ||
        fail "$1" "the block left something behind:" "$log"
    rm -rf "$block"
}

failed=0
fail() {  # fail LINE WHAT FILE-TO-SHOW
    echo "$file line $1: $2" >&2
    tail -n 40 "$3" >&2
    failed=1
}

# A transcript block: what the command prints, both streams, as the file
# shows it.
check_transcript() {
    local start=$1 body=$2 command expected log
    log=$(logs_of "$1").log
    command=${body%%$'\n'*}
    command=${command#\$ }
    expected=${body#*$'\n'}
    if [[ $expected == *'$ '$'\n' ]]; then
        expected=${expected%'$ '$'\n'}
    fi
    start_block "$start"
    run "$command" >"$log" 2>&1 || true
    end_block "$start"
    if tr -d '\r' <"$log" | cmp -s - <(printf '%s' "$expected"); then
        echo "$file line $start: \$ $command prints what the file shows"
    else
        fail "$start" "\$ $command prints other bytes than the file shows:" "$log"
    fi
}

# A block that is a file's text, byte for byte.
check_file() {
    local start=$1 path body=$3
    path=$(sed -n 's/^file //p' <<<"$2")
    if cmp -s "$path" <(printf '%s' "$body"); then
        echo "$file line $start: the block is $path"
    else
        echo "$file line $start: the block is not the text of $path" >&2
        diff <(printf '%s' "$body") "$path" >&2 || true
        failed=1
    fi
}

# A sh block, without the lines that its marks skip, ending with the exit
# status that they give (0 unless told).
run_block() {
    local start=$1 marks=$2 body=$3 mark line number=0 skip status=0 expected=0 script="" log
    log=$(logs_of "$1").log
    local skipped=() detached=()
    while IFS= read -r mark; do
        case $mark in
        "skip line "*) skipped+=("${mark#skip line }") ;;
        "no terminal: "*) detached=(--no-terminal) ;;
        "exit status "*) expected=${mark#exit status }; expected=${expected%%:*} ;;
        "") ;;
        *) echo "$file line $start: unknown mark: $mark" >&2; exit 2 ;;
        esac
    done <<<"$marks"
    echo "$file line $start: running the block"
    while IFS= read -r line; do
        number=$((number + 1))
        for skip in "${skipped[@]}"; do
            if [ "${skip%%:*}" = "$number" ]; then
                echo "$file line $((start + number)): not run: $line (${skip#*: })"
                line=":"
            fi
        done
        script+=$line$'\n'
    done <<<"${body%$'\n'}"
    start_block "$start"
    run "${detached[@]}" "$script" >"$log" 2>&1 || status=$?
    [ "$status" -eq "$expected" ] || fail "$start" "exit status $status, not $expected" "$log"
    end_block "$start"
}

# True when the blocks under heading $1 are to run.
chosen() {
    local section
    [ ${#sections[@]} -gt 0 ] || return 0
    for section in "${sections[@]}"; do
        [ "$section" != "$1" ] || return 0
    done
    return 1
}

ran=0
while IFS= read -r -d $'\f' record; do
    header=${record%%$'\n'*}
    record=${record#*$'\n'}
    marks=${record%%--$'\n'*}
    body=${record#*--$'\n'}
    read -r file start kind heading <<<"$header"
    chosen "$heading" || continue
    ran=$((ran + 1))
    if [ "$kind" = text ]; then
        check_transcript "$start" "$body"
    elif [ "$kind" = file ]; then
        check_file "$start" "$marks" "$body"
    else
        run_block "$start" "$marks" "$body"
    fi
done < <(blocks)
[ "$ran" -gt 0 ] || { echo "run-readme-commands.sh: no block under ${sections[*]}" >&2; exit 2; }

mkdir -p "$logs/home"
# shellcheck disable=SC2088  # a "~/" for the message
left=$(find "$logs/home" -mindepth 1 -maxdepth 3 -printf '~/%P\n' | LC_ALL=C sort)
if [ -n "$left" ]; then
    echo "run-readme-commands.sh: the blocks left in the home folder: $(tr '\n' ' ' <<<"$left")" >&2
    failed=1
fi

[ "$failed" -eq 0 ] || exit 1
echo "run-readme-commands.sh: every command ran as the README and docs/ say"
