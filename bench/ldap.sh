#!/usr/bin/env bash
# KAVORINE reading an LDAP server beside ldapsearch reading the same object's
# same attributes over the same kind of connection, side by side in one
# hyperfine run each, against a private slapd on 127.0.0.1: the sample
# object, and objects with notes of 1 and 16 MiB. Prints each pair's mean
# times and the ratio KAVORINE / ldapsearch (the goal: at most 1.0).
# Needs the packages of scripts/install-packages.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(bash bench/build-program.sh)

work=$(mktemp -d)
server=$work/server
trap 'bash scripts/private-slapd.sh stop "$server" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash scripts/private-slapd.sh start "$server" --owner $$ >/dev/null
# shellcheck disable=SC1091
. "$server/server.env"

# Both clients read no LDAP configuration of this machine and trust the
# server's test CA; both use StartTLS on ldap://.
export LDAPCONF=/dev/null LDAPRC=/nonexistent LDAPTLS_CACERT=$CA_FILE
unset NWHOST_TLS NWHOST_USER NWHOST_PASSWORD_FILE
export NWHOST_TREE=$LDAP_URL  # set here, so that no env process stands before the program

# A tree of the sample objects and one object with notes of each size.
write_tree() {
    python3 - "$@" <<'PYTHON'
import json, sys
tree = json.load(open("examples/sample-tree.json"))
for mib in (1, 16):
    line = "A line of the administrator notes, ending in CR LF\r\n"
    notes = (line * (mib * 1048576 // len(line) + 1))[: mib * 1048576]
    tree["objects"][".CN=Notes%d.OU=Apps.O=Acme" % mib] = {"App:Caption": "Notes", "App:Administrator Notes": notes}
json.dump(tree, open(sys.argv[1], "w"))
PYTHON
}
write_tree "$work/tree.json"
bash scripts/private-slapd.sh load "$server" "$work/tree.json" >/dev/null

# compare LABEL DN ATTRIBUTES SWITCHES...: one hyperfine run of the pair.
compare() {
    local label=$1 dn=$2 attributes=$3 name
    shift 3
    name=$(printf '%s' "$dn" | sed 's/cn=/.CN=/; s/,ou=/.OU=/g; s/,o=/.O=/')
    local kavorine="$program $name $*"
    local ldapsearch="ldapsearch -LLL -ZZ -x -H $LDAP_URL -b $dn -s base (objectClass=*) $attributes"
    hyperfine -N --warmup 3 --min-runs 20 --export-json "$work/run.json" -n kavorine "$kavorine" \
        -n ldapsearch "$ldapsearch" >/dev/null
    python3 - "$label" "$work/run.json" <<'PYTHON'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[2]))["results"]}
k, l = results["kavorine"], results["ldapsearch"]
print("%-28s %10.2f ms %10.2f ms %8.2f" % (sys.argv[1], k["mean"] * 1e3, l["mean"] * 1e3, k["mean"] / l["mean"]))
PYTHON
}

printf '%-28s %13s %13s %8s\n' "run (ldap:// with StartTLS)" "KAVORINE" "ldapsearch" "ratio"
compare "sample object, /T /P /I /A" "cn=WordPro,ou=Apps,o=Acme" \
    "appCaption appPath appIconOrder appAdministratorNotes" /T /P /I /A
for mib in 1 16; do
    compare "notes of $mib MiB, /A" "cn=Notes$mib,ou=Apps,o=Acme" appAdministratorNotes /A
done
