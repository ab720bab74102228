#!/usr/bin/env bash
# KAVORINE reading an LDAP server beside ldapsearch reading the same object's
# same attributes over the same kind of connection, side by side in one
# hyperfine run each, three times (bench/compare.sh), against a private slapd
# on 127.0.0.1: the sample object, and objects with notes of 1 and 16 MiB;
# then the sample object from the eDirectory-like slapd (private-slapd.sh
# --edirectory), whose schema KAVORINE reads for its LDAP names first.
# Prints for each pair the ranges of the mean and median times and of the
# ratios KAVORINE / ldapsearch (the goal: at most 1.0), and the peak memory.
# Needs the packages of scripts/install-packages.sh slapd bench.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(bash bench/build-program.sh)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
# shellcheck source=bench/ldap-server.sh
. bench/ldap-server.sh
start_ldap_server "$work/tree.json"
# Both clients read anonymously, over StartTLS on ldap://.
export NWHOST_TREE=$LDAP_URL  # set here, so that no env process stands before the program

# shellcheck source=bench/compare.sh
. bench/compare.sh
hyperfine_options=(--min-runs 20)

# pair LABEL DN ATTRIBUTES SWITCHES...: ldapsearch, then KAVORINE.
pair() {
    local label=$1 dn=$2 attributes=$3 name
    shift 3
    name=$(printf '%s' "$dn" | sed 's/cn=/.CN=/; s/,ou=/.OU=/g; s/,o=/.O=/')
    compare "$label (ldap:// with StartTLS)" \
        "ldapsearch -LLL" "ldapsearch -LLL -ZZ -x -H $LDAP_URL -b $dn -s base (objectClass=*) $attributes" \
        "kavorine" "$program $name $*"
}

print_comparison_header
pair "sample object, /T /P /I /A" "cn=WordPro,ou=Apps,o=Acme" \
    "appCaption appPath appIconOrder appAdministratorNotes" /T /P /I /A
for mib in 1 16; do
    pair "notes of $mib MiB, /A" "cn=Notes$mib,ou=Apps,o=Acme" appAdministratorNotes /A
done

# The eDirectory-like server: the root DSE and the subschema read before the
# object, which ldapsearch asks for by the names that the schema gives.
start_ldap_server "$work/tree.json" "" --edirectory
export NWHOST_TREE=$LDAP_URL
pair "sample object, eDirectory-like schema, /T /P /I /A" "cn=WordPro,ou=Apps,o=Acme" \
    "kavTitle kavProgramPath kavIconOrder kavNotes" /T /P /I /A
