#!/usr/bin/env bash
# Checks that a run left nothing behind on this machine:
#   check-nothing-left.sh before FILE
#       Notes in FILE what /tmp and the home folder's ~/.local/share hold now.
#   check-nothing-left.sh after FILE
#       Fails when /tmp or ~/.local/share (where Wine's menu builder would
#       put menu entries and file types) holds anything that it did not hold
#       before, when a
#       slapd runs (the system's or a private server that was not stopped),
#       when a Wine server still runs 15 seconds on (a test lane's that was
#       not stopped), when anything is mounted in the project's build folder
#       (the Wine 10 root's /dev or /proc),
#       when anything listens on port 389 (TCP, IPv4 or IPv6) or on the
#       system slapd's ldapi socket, or when the slapd service is enabled.
# Meant for a machine that nothing else uses meanwhile, as in CI.
set -euo pipefail

fail() {
    echo "check-nothing-left.sh: $*" >&2
    exit 1
}

tmp_entries() {
    find /tmp -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort
}

home_entries() {
    [ -d "$HOME/.local/share" ] || return 0
    find "$HOME/.local/share" -mindepth 1 -maxdepth 3 -printf '%P\n' | LC_ALL=C sort
}

# True when something listens on TCP port $1 (/proc/net/tcp and tcp6: the
# local address ends in the port in hexadecimal; state 0A is LISTEN).
listens_on() {
    local port
    port=$(printf '%04X' "$1")
    awk -v port="$port" '$4 == "0A" && $2 ~ (":" port "$") { found = 1 } END { exit !found }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# The process IDs of the running processes whose name matches the pattern
# $1 (slapd, wineserver*), one a line; a zombie, which has ended and waits
# only for its parent to take note, is none.
processes() {
    local comm folder
    for comm in /proc/[0-9]*/comm; do
        folder=$(dirname "$comm")
        # shellcheck disable=SC2053  # $1 is a pattern
        [[ "$(cat "$comm" 2>/dev/null)" == $1 ]] || continue
        grep -qE '^State:[[:space:]]+Z' "$folder/status" 2>/dev/null || basename "$folder"
    done
    return 0
}

case ${1:-} in
before)
    tmp_entries >"$2"
    home_entries >"$2.home"
    ;;
after)
    # A Wine server ends 3 seconds after its last program, and what it
    # keeps in TMPDIR with it: it is waited for first.
    for _ in $(seq 15); do
        [ -n "$(processes 'wineserver*')" ] || break
        sleep 1
    done
    running=$(processes 'wineserver*')
    [ -z "$running" ] || fail "a Wine server runs, process $(tr '\n' ' ' <<<"$running")"
    left=$(tmp_entries | LC_ALL=C comm -13 "$2" -)
    [ -z "$left" ] || fail "left in /tmp: $(tr '\n' ' ' <<<"$left")"
    left=$(home_entries | LC_ALL=C comm -13 "$2.home" -)
    [ -z "$left" ] || fail "left in ~/.local/share: $(tr '\n' ' ' <<<"$left")"
    running=$(processes slapd)
    [ -z "$running" ] || fail "slapd runs, process $(tr '\n' ' ' <<<"$running")"
    build=$(realpath "$(dirname "$0")/..")/build/
    mounted=$(findmnt -rn -o TARGET | grep -F "$build" || true)
    [ -z "$mounted" ] || fail "mounted in the build folder: $(tr '\n' ' ' <<<"$mounted")"
    ! listens_on 389 || fail "something listens on port 389"
    ! grep -qE ' (/var)?/run/slapd/ldapi$' /proc/net/unix || fail "something listens on the system slapd's ldapi socket"
    enabled=$(find /etc/rc[2345S].d -name 'S*slapd' 2>/dev/null)
    [ -z "$enabled" ] || fail "the slapd service is enabled: $(tr '\n' ' ' <<<"$enabled")"
    if [ -d /run/systemd/system ] && [ "$(systemctl is-enabled slapd 2>/dev/null)" = enabled ]; then
        fail "the slapd service is enabled (systemctl is-enabled slapd)"
    fi
    echo "check-nothing-left.sh: nothing left in /tmp or ~/.local/share, no slapd or Wine server running, nothing mounted in the build folder, no slapd listening or enabled"
    ;;
*)
    fail "usage: check-nothing-left.sh before|after FILE"
    ;;
esac
