#!/usr/bin/env bash
# A private slapd on 127.0.0.1 that serves nwclient tree files over LDAP,
# for the LDAP tests, scripts/run-ldap-sample.sh and measurements. Everything
# it makes and keeps is in its folder; it listens on ports that the kernel
# gives and never touches a system slapd or the machine's LDAP settings.
#
#   private-slapd.sh start DIR [--no-tls] [--edirectory] [--owner PID]
#       Makes DIR (new or empty) with the server's cn=config (from
#       tests/ldap/slapd/), its database, a test CA and a server certificate
#       for IP 127.0.0.1 and DNS localhost, and starts slapd in the
#       foreground, its log (BIND, SRCH, ... lines) in DIR/slapd.log. Returns
#       once it answers, after printing what DIR/server.env holds (NAME=value
#       lines): LDAP_URL, LDAPS_URL, LDAPI_URL, LDAP_PORT, LDAPS_PORT, PID,
#       CA_FILE, OTHER_CA_FILE (a CA that signed nothing here), CERT_FILE and
#       KEY_FILE (the server's certificate and key, which a stand-in server
#       may show as well), USER_DN and USER_PASSWORD_FILE (a user that may
#       bind), LOG_FILE.
#       --no-tls: a server without TLS; ldap:// offers no StartTLS, and there
#       is no ldaps:// (LDAPS_URL, LDAPS_PORT, the CA, certificate and key
#       files are absent).
#       --edirectory: an eDirectory-like server, whose schema maps the NDS
#       names to LDAP names of its own and publishes the map in X-NDS_NAME
#       (tests/ldap/slapd/edirectory-schema.ldif in place of
#       application-schema.ldif), and whose root DSE shows eDirectory's
#       vendor and an extension of eDirectory's (edirectory-root-dse.ldif);
#       server.env holds SCHEMA=edirectory, and load writes the trees by its
#       names.
#       --certificate CERT --key KEY: the server shows this certificate (PEM)
#       with this key in place of the one the test CA signed for it.
#       --owner PID: when process PID ends, the server is stopped and DIR
#       removed, should nobody have done so.
#   private-slapd.sh load DIR TREE.json
#       Replaces the server's entries with the tree's (scripts/tree-to-ldif.py)
#       and the user's entry.
#   private-slapd.sh modify DIR CHANGES.ldif
#       Applies the LDIF changes (as ldapmodify reads them) to the entries,
#       for what a tree file cannot hold, such as values with options.
#   private-slapd.sh stop DIR
#       Stops the server (a stopped one is continued first) and removes DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
slapd_files=$here/../tests/ldap/slapd
python=/usr/bin/python3

# The LDAP tools of this script read no ldap.conf, ldaprc or LDAP* setting.
export LDAPNOINIT=1
# slapd and slapadd stand in /usr/sbin, which a user's PATH may lack.
PATH=$PATH:/usr/sbin

fail() {
    echo "private-slapd.sh: $*" >&2
    exit 1
}

setting() {  # setting DIR NAME: the value of NAME in DIR/server.env
    sed -n "s/^$2=//p" "$1/server.env"
}

as_loader() {  # an LDAP tool run over ldapi:// as the loading identity
    local tool=$1 dir=$2
    shift 2
    "$tool" -H "$(setting "$dir" LDAPI_URL)" -Y EXTERNAL -Q "$@"
}

# True while process $1 lives (a zombie that nobody has reaped yet does not).
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

make_certificates() {  # make_certificates TLS_DIR
    local tls=$1
    mkdir "$tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 \
        -subj "/CN=KAVORINE test CA" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" 2>/dev/null
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 \
        -subj "/CN=KAVORINE other test CA" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign -keyout "$tls/other-ca-key.pem" -out "$tls/other-ca.pem" \
        2>/dev/null
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$tls/server-key.pem" -out "$tls/server.csr" 2>/dev/null
    printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=critical,CA:FALSE" \
        "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$tls/server.ext"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -set_serial 1 -days 7 \
        -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null
    # Nothing more is signed: no CA keeps its key.
    rm "$tls/ca-key.pem" "$tls/other-ca-key.pem" "$tls/server.csr" "$tls/server.ext"
}

# The cn=config LDIF of a server in $1, with TLS when $2 is yes, the schema
# of the NDS names $3 (application or edirectory).
config_ldif() {
    local dir=$1 tls=$2 schema=$3 config databases users_read root_dse tls_settings=
    local loader="gidNumber=$(id -g)+uidNumber=$(id -u),cn=peercred,cn=external,cn=auth"
    if [ "$tls" = yes ]; then
        tls_settings="olcTLSCACertificateFile: $dir/tls/ca.pem
olcTLSCertificateFile: $dir/tls/server.pem
olcTLSCertificateKeyFile: $dir/tls/server-key.pem"
    fi
    config=$(<"$slapd_files/config.ldif")
    config=${config//@TLS_SETTINGS@/"$tls_settings"}
    root_dse=
    [ "$schema" = application ] || root_dse="olcRootDSE: $slapd_files/edirectory-root-dse.ldif"
    config=${config//@ROOT_DSE@/"$root_dse"}
    databases=$(<"$slapd_files/databases.ldif")
    databases=${databases//@DIRECTORY@/"$dir"}
    databases=${databases//@LOADER@/"$loader"}
    # App:Working Directory, which only a bound user reads. On the
    # eDirectory-like server anyone reads it: the Wine tests read that one
    # anonymously over plain LDAP, as Wine's TLS brings no answer as long as
    # its subschema.
    users_read="appWorkingDirectory by users read by * none"
    [ "$schema" = application ] || users_read="kavStartIn by * read"
    databases=${databases//@USERS_READ@/"$users_read"}
    printf '%s\n\n' "$config"
    cat /etc/ldap/schema/core.ldif
    printf '\n'
    cat "$slapd_files/$schema-schema.ldif"
    printf '\n%s\n' "$databases"
}

# The entry of the user that may bind, with a new password: a salted hash
# in the entry, the password itself only in a file that only this user reads
# (one line, no line end, as the LDAP tools' -y reads it).
make_user() {
    local dir=$1
    head -c 18 /dev/urandom | base64 | tr -d '\n' >"$dir/user-password"
    printf '%s\n' "dn: o=Staff" "objectClass: organization" "o: Staff" "" \
        "dn: cn=Reader,o=Staff" "objectClass: person" "cn: Reader" "sn: Reader" \
        "userPassword: $(slappasswd -T "$dir/user-password")" >"$dir/user.ldif"
}

# Starts slapd (TLS $2, schema $3) on two free ports; returns 1 when another process took one of
# them first, fails on anything else.
start_slapd() {
    local dir=$1 tls=$2 schema=$3 ports ldap_port ldaps_port listeners ldapi_url pid
    ports=$("$python" -c 'import socket
sockets = [socket.socket() for _ in range(2)]
for one in sockets:
    one.bind(("127.0.0.1", 0))
print(*(one.getsockname()[1] for one in sockets))')
    read -r ldap_port ldaps_port <<<"$ports"
    ldapi_url="ldapi://$("$python" -c 'import sys, urllib.parse
print(urllib.parse.quote(sys.argv[1], safe=""))' "$dir/ldapi")"
    listeners="ldap://127.0.0.1:$ldap_port/ $ldapi_url"
    if [ "$tls" = yes ]; then
        listeners+=" ldaps://127.0.0.1:$ldaps_port/"
    fi

    slapd -F "$dir/slapd.d" -h "$listeners" -d stats </dev/null >"$dir/slapd.log" 2>&1 &
    pid=$!
    {
        echo "LDAP_URL=ldap://127.0.0.1:$ldap_port/"
        echo "LDAPI_URL=$ldapi_url"
        echo "LDAP_PORT=$ldap_port"
        echo "PID=$pid"
        if [ "$tls" = yes ]; then
            echo "LDAPS_URL=ldaps://127.0.0.1:$ldaps_port/"
            echo "LDAPS_PORT=$ldaps_port"
            echo "CA_FILE=$dir/tls/ca.pem"
            echo "OTHER_CA_FILE=$dir/tls/other-ca.pem"
            echo "CERT_FILE=$dir/tls/server.pem"
            echo "KEY_FILE=$dir/tls/server-key.pem"
        fi
        echo "USER_DN=cn=Reader,o=Staff"
        echo "USER_PASSWORD_FILE=$dir/user-password"
        echo "LOG_FILE=$dir/slapd.log"
        echo "SCHEMA=$schema"
    } >"$dir/server.env"

    for _ in $(seq 200); do
        if ! alive "$pid"; then
            wait "$pid" || true
            grep -q 'Address already in use' "$dir/slapd.log" && return 1
            cat "$dir/slapd.log" >&2
            fail "slapd did not start"
        fi
        if ldapsearch -x -H "$ldapi_url" -s base -b "" 1.1 >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.05
    done
    kill -KILL "$pid"
    fail "slapd did not answer within 10 seconds"
}

start() {
    local dir=$1 tls=yes owner= certificate= key= schema=application
    shift
    while [ $# -gt 0 ]; do
        case $1 in
        --no-tls) tls=no ;;
        --edirectory) schema=edirectory ;;
        --owner) owner=$2; shift ;;
        --certificate) certificate=$(realpath -- "$2"); shift ;;
        --key) key=$(realpath -- "$2"); shift ;;
        *) fail "unknown option $1" ;;
        esac
        shift
    done
    [ -z "$certificate$key" ] || { [ -n "$certificate" ] && [ -n "$key" ] && [ "$tls" = yes ]; } \
        || fail "--certificate and --key go together, on a server with TLS"
    dir=$(realpath -m -- "$dir")
    [ ${#dir} -le 100 ] || fail "$dir is too long a path for the ldapi:// socket"
    [ ! -e "$dir" ] || [ -z "$(ls -A "$dir")" ] || fail "$dir is not empty"
    mkdir -p "$dir"

    # From here on a failed start leaves nothing behind.
    : >"$dir/server.env"
    trap "stop $(printf %q "$dir")" EXIT
    umask 077
    mkdir "$dir/slapd.d" "$dir/data"
    if [ "$tls" = yes ]; then
        make_certificates "$dir/tls"
        if [ -n "$certificate" ]; then
            cp -- "$certificate" "$dir/tls/server.pem"
            cp -- "$key" "$dir/tls/server-key.pem"
        fi
    fi
    make_user "$dir"
    config_ldif "$dir" "$tls" "$schema" >"$dir/config.ldif"
    slapadd -n0 -F "$dir/slapd.d" -l "$dir/config.ldif" >/dev/null 2>"$dir/slapadd.log" \
        || { cat "$dir/slapadd.log" >&2; fail "the configuration did not load"; }

    local attempt
    for attempt in 1 2 3 4 5; do
        start_slapd "$dir" "$tls" "$schema" && break
        [ "$attempt" -lt 5 ] || fail "no free ports"
    done
    if [ -n "$owner" ]; then
        # In a session of its own, so that stop ends it with whatever it waits in.
        setsid bash -c 'tail --pid="$0" -f /dev/null; rm -f "$2/watchdog.pid"; "$1" stop "$2"' \
            "$owner" "$here/private-slapd.sh" "$dir" </dev/null >/dev/null 2>&1 &
        echo $! >"$dir/watchdog.pid"
    fi
    trap - EXIT
    cat "$dir/server.env"
}

# The DNs of the entries right under the null suffix, one a line.
top_entries() {
    as_loader ldapsearch "$1" -LLL -o ldif-wrap=no -s one -b "" 1.1 | while IFS= read -r line; do
        case $line in
        'dn:: '*) printf '%s' "${line#dn:: }" | base64 -d; echo ;;
        'dn: '*) printf '%s\n' "${line#dn: }" ;;
        esac
    done
}

load() {
    local dir=$1 tree=$2 entries names=()
    [ -f "$dir/server.env" ] || fail "$dir holds no private slapd"
    [ "$(setting "$dir" SCHEMA)" != edirectory ] || names=(--edirectory)
    "$python" "$here/tree-to-ldif.py" "${names[@]}" "$tree" >"$dir/tree.ldif" || fail "$tree cannot be loaded"
    entries=$(top_entries "$dir")
    if [ -n "$entries" ]; then
        as_loader ldapdelete "$dir" -r <<<"$entries"
    fi
    cat "$dir/user.ldif" - "$dir/tree.ldif" <<<"" | as_loader ldapadd "$dir" >/dev/null
    rm "$dir/tree.ldif"
}

modify() {
    local dir=$1 changes=$2
    [ -f "$dir/server.env" ] || fail "$dir holds no private slapd"
    as_loader ldapmodify "$dir" -f "$changes" >/dev/null
}

stop() {
    local dir=$1 pid
    [ -d "$dir" ] || return 0
    [ -f "$dir/server.env" ] || fail "$dir holds no private slapd"
    if [ -f "$dir/watchdog.pid" ]; then
        kill -TERM -- "-$(<"$dir/watchdog.pid")" 2>/dev/null || true
    fi
    pid=$(setting "$dir" PID)
    if [ -n "$pid" ] && alive "$pid" && [ "$(cat "/proc/$pid/comm")" = slapd ]; then
        kill -CONT "$pid" 2>/dev/null || true
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 200); do
            alive "$pid" || break
            sleep 0.05
        done
        if alive "$pid"; then
            kill -KILL "$pid" 2>/dev/null || true
            while alive "$pid"; do sleep 0.05; done
        fi
    fi
    rm -rf "$dir"
}

case ${1:-} in
start) [ $# -ge 2 ] || fail "usage: start DIR [--no-tls] [--edirectory] [--owner PID] [--certificate CERT --key KEY]"; shift; start "$@" ;;
load) [ $# -eq 3 ] || fail "usage: load DIR TREE.json"; load "$2" "$3" ;;
modify) [ $# -eq 3 ] || fail "usage: modify DIR CHANGES.ldif"; modify "$2" "$3" ;;
stop) [ $# -eq 2 ] || fail "usage: stop DIR"; stop "$2" ;;
*) fail "usage: private-slapd.sh start|load|modify|stop DIR ..." ;;
esac
