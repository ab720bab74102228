#!/usr/bin/env bash
# Checks that a run left nothing behind on this machine:
#   check-nothing-left.sh before FILE
#       Notes in FILE what /tmp and the home folder hold now of the names
#       that the project's steps and the tools they run are known to make
#       there (below).
#   check-nothing-left.sh after FILE [FOLDER...]
#       Fails when a FOLDER (the TMPDIR that a step of the run was given, one
#       each, which everything it runs honours) is not empty, when /tmp or
#       the home folder holds any of those names that it did not hold
#       before, when a slapd runs (the system's, or a private server of the
#       run's that was not stopped: one whose folder is in the build folder,
#       a FOLDER or /tmp/kavorine*), when a Wine server of a prefix in the
#       build folder or a FOLDER still runs 15 seconds on (a test lane's
#       that was not stopped), when anything is mounted in the project's
#       build folder (the Wine 10 root's /dev or /proc), when anything
#       listens on port 389 (TCP, IPv4 or IPv6) or on the system slapd's
#       ldapi socket, or when the slapd service is enabled. The FOLDERs
#       themselves are the run's to remove, and not counted in /tmp.
# Other programs may write to /tmp and the home folder meanwhile (a shell's
# temporary files, an editor's, a desktop's caches): only the names below are
# looked at, so that their files never fail the check, and what a step leaves
# in its own TMPDIR is found there.
#   /tmp: Wine's server folders (wine-XXXXXX without /run/user/UID, and
#       .wine-UID), lintian's mldbm-* files, the project's own kavorine* and
#       readme.* folders;
#   the home folder: fontconfig's caches (~/.cache/fontconfig), Wine's
#       downloads (~/.cache/wine) and its default prefix (~/.wine), what
#       Wine's menu builder would write (menu entries, file types, under
#       ~/.local/share and ~/.config, named for Wine), and the install of
#       docs/building.md's "By hand" under ~/.local (bin/kavorine,
#       lib/kavorine, the manual page).
set -euo pipefail

fail() {
    echo "check-nothing-left.sh: $*" >&2
    exit 1
}

tmp_entries() {
    find /tmp -mindepth 1 -maxdepth 1 \( -name 'wine-*' -o -name '.wine-*' -o -name 'mldbm-*' \
        -o -name 'kavorine*' -o -name 'readme.*' \) -printf '%f\n' | LC_ALL=C sort
}

# The paths below HOME (relative to it, folders with what they hold), of the
# names above.
home_entries() {
    local place
    {
        for place in .cache/fontconfig .cache/wine .wine .local/bin/kavorine .local/lib/kavorine \
            .local/share/man/man1/kavorine.1; do
            [ ! -e "$HOME/$place" ] || find "$HOME/$place" -printf "$place/%P\n"
        done
        for place in .local/share .config; do
            [ ! -d "$HOME/$place" ] || { find "$HOME/$place" -mindepth 1 -maxdepth 6 -printf "$place/%P\n" | grep -i wine || true; }
        done
    } | sed 's|/$||' | LC_ALL=C sort
}

# What the FOLDERs hold, each entry as FOLDER/NAME.
left_in_steps() {
    local folder
    for folder in "${steps[@]}"; do
        find "$folder" -mindepth 1 -maxdepth 1 -printf "$folder/%P\n"
    done | LC_ALL=C sort
}

# The FOLDERs that are in /tmp, by their names there.
steps_in_tmp() {
    local folder
    for folder in "${steps[@]}"; do
        [ "$(dirname "$folder")" != /tmp ] || basename "$folder"
    done
}

# True when something listens on TCP port $1 (/proc/net/tcp and tcp6: the
# local address ends in the port in hexadecimal; state 0A is LISTEN).
listens_on() {
    local port
    port=$(printf '%04X' "$1")
    awk -v port="$port" '$4 == "0A" && $2 ~ (":" port "$") { found = 1 } END { exit !found }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# True when the path $1 is one of this run's: in the project's build
# folder, in a FOLDER or one of the project's folders in /tmp.
ours() {
    local place
    for place in "$build" "${steps[@]/%//}" /tmp/kavorine /tmp/readme.; do
        [[ $1 != "$place"* ]] || return 0
    done
    return 1
}

# The process IDs of the running processes of this run whose name matches
# the pattern $1 (slapd, wineserver*), one a line: a slapd whose
# configuration folder (-F) is this run's, or the system's (none given, or
# /etc/ldap/slapd.d); a Wine server whose prefix is this run's. Another
# program's private slapd or Wine server, elsewhere, is not this run's. A
# zombie, which has ended and waits only for its parent to take note, is
# none; nor is a process that is on its way out or gone by the time its
# files are read (a zombie that its parent took note of meanwhile).
processes() {
    local comm folder status arguments setting
    for comm in /proc/[0-9]*/comm; do
        folder=$(dirname "$comm")
        # shellcheck disable=SC2053  # $1 is a pattern
        [[ "$(cat "$comm" 2>/dev/null)" == $1 ]] || continue
        status=$(cat "$folder/status" 2>/dev/null) || continue
        ! grep -qE '^State:[[:space:]]+Z' <<<"$status" || continue
        if [ "$1" = slapd ]; then
            # Empty once the process has let go of its memory, on its way out.
            arguments=$(tr '\0' '\n' <"$folder/cmdline" 2>/dev/null) && [ -n "$arguments" ] || continue
            setting=$(sed -n '/^-F$/{n;p;q}' <<<"$arguments")
            [ -z "$setting" ] || [ "$setting" = /etc/ldap/slapd.d ] || ours "$setting" || continue
        else
            setting=$(tr '\0' '\n' <"$folder/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p') || true
            ours "$setting" || continue
        fi
        basename "$folder"
    done
    return 0
}

build=$(realpath "$(dirname "$0")/..")/build/
steps=()

case ${1:-} in
before)
    [ $# -eq 2 ] || fail "usage: check-nothing-left.sh before FILE"
    tmp_entries >"$2"
    home_entries >"$2.home"
    ;;
after)
    [ $# -ge 2 ] || fail "usage: check-nothing-left.sh after FILE [FOLDER...]"
    notes=$2
    shift 2
    for folder in "$@"; do
        steps+=("$(realpath -- "$folder")")
    done
    # A Wine server ends 3 seconds after its last program, and what it
    # keeps in TMPDIR with it: it is waited for first.
    for _ in $(seq 15); do
        [ -n "$(processes 'wineserver*')" ] || break
        sleep 1
    done
    running=$(processes 'wineserver*')
    [ -z "$running" ] || fail "a Wine server runs, process $(tr '\n' ' ' <<<"$running")"
    left=$(left_in_steps)
    [ -z "$left" ] || fail "left in a step's TMPDIR: $(tr '\n' ' ' <<<"$left")"
    left=$(tmp_entries | LC_ALL=C comm -13 "$notes" - | LC_ALL=C comm -23 - <(steps_in_tmp | LC_ALL=C sort))
    [ -z "$left" ] || fail "left in /tmp: $(tr '\n' ' ' <<<"$left")"
    left=$(home_entries | LC_ALL=C comm -13 "$notes.home" -)
    [ -z "$left" ] || fail "left in the home folder $HOME: $(tr '\n' ' ' <<<"$left")"
    running=$(processes slapd)
    [ -z "$running" ] || fail "slapd runs, process $(tr '\n' ' ' <<<"$running")"
    mounted=$(findmnt -rn -o TARGET | grep -F "$build" || true)
    [ -z "$mounted" ] || fail "mounted in the build folder: $(tr '\n' ' ' <<<"$mounted")"
    ! listens_on 389 || fail "something listens on port 389"
    ! grep -qE ' (/var)?/run/slapd/ldapi$' /proc/net/unix || fail "something listens on the system slapd's ldapi socket"
    enabled=$(find /etc/rc[2345S].d -name 'S*slapd' 2>/dev/null)
    [ -z "$enabled" ] || fail "the slapd service is enabled: $(tr '\n' ' ' <<<"$enabled")"
    if [ -d /run/systemd/system ] && [ "$(systemctl is-enabled slapd 2>/dev/null)" = enabled ]; then
        fail "the slapd service is enabled (systemctl is-enabled slapd)"
    fi
    echo "check-nothing-left.sh: nothing left in the steps' TMPDIRs, in /tmp or in the home folder, no slapd or Wine server running, nothing mounted in the build folder, no slapd listening or enabled"
    ;;
*)
    fail "usage: check-nothing-left.sh before FILE, or after FILE [FOLDER...]"
    ;;
esac
