# shellcheck shell=bash disable=SC2154  # $work is the sourcing script's
# The private slapd of the LDAP benchmarks, sourced by ldap.sh, revision.sh
# and many.sh.
#
# start_ldap_server TREE.json [CHANGES.ldif [START-OPTION...]]
#   Installs slapd and the LDAP tools where they are missing
#   (scripts/install-packages.sh slapd) and starts a private slapd on
#   127.0.0.1 in $work/server with the tree's objects (a server that runs
#   there already is stopped first, so that a second call gives a new
#   server), stopped and removed, and $work with it, when the script exits,
#   however it ends (EXIT trap; should the script be killed outright, when
#   its process is gone). CHANGES.ldif, where given, is applied to the
#   server's settings (its cn=config) before the tree is loaded; the
#   START-OPTIONs are private-slapd.sh start's (--edirectory). Sets the
#   server's settings (LDAP_URL, CA_FILE, USER_DN, USER_PASSWORD_FILE, ...) in
#   the script, and keeps every LDAP client from this machine's LDAP
#   settings: they trust the server's test CA and read nothing else; no
#   NWHOST_ setting but those the script sets.

start_ldap_server() {
    local tree=$1 changes=${2:-} name
    shift $(($# < 2 ? $# : 2))
    bash scripts/install-packages.sh slapd >&2
    bash scripts/private-slapd.sh stop "$work/server" >/dev/null
    # Set before the server starts, so that a failed start is cleaned up too.
    trap 'bash scripts/private-slapd.sh stop "$work/server" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    bash scripts/private-slapd.sh start "$work/server" --owner $$ "$@" >/dev/null
    if [ -n "$changes" ]; then
        bash scripts/private-slapd.sh modify "$work/server" "$changes"
    fi
    bash scripts/private-slapd.sh load "$work/server" "$tree" >/dev/null
    # shellcheck disable=SC1091
    . "$work/server/server.env"
    for name in $(compgen -e); do
        case $name in LDAP* | NWHOST_*) unset "$name" ;; esac
    done
    export LDAPCONF=/dev/null LDAPRC=/nonexistent LDAPTLS_CACERT=$CA_FILE
}
