#!/usr/bin/env bash
# Builds KAVORINE for this machine in build/sample (as scripts/run-sample.sh
# does), starts a private slapd on 127.0.0.1 that serves the sample tree
# (examples/sample-tree.json) and reads one application object from it over
# ldap:// with StartTLS, as the tests' user; then stops the server. Installs
# what the program's build and a private slapd need (scripts/install-packages.sh
# slapd); no system slapd service is left enabled or running.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh slapd
cmake -S . -B build/sample -DBUILD_TESTING=OFF
# The program and its LDAP module, which it loads at run time.
cmake --build build/sample -j "$(nproc)" --target kavorine

server=$(mktemp -d)
trap 'bash scripts/private-slapd.sh stop "$server"' EXIT
bash scripts/private-slapd.sh start "$server" --owner $$ >/dev/null
bash scripts/private-slapd.sh load "$server" examples/sample-tree.json
setting() { sed -n "s/^$1=//p" "$server/server.env"; }

# libldap reads none of this machine's LDAP settings, only the test CA.
for name in $(compgen -e); do
    case $name in LDAP* | NWHOST_*) unset "$name" ;; esac
done
LDAPCONF=/dev/null LDAPRC=kavorine-no-ldaprc LDAPTLS_CACERT="$(setting CA_FILE)" \
    NWHOST_TREE="$(setting LDAP_URL)" NWHOST_USER="$(setting USER_DN)" \
    NWHOST_PASSWORD_FILE="$(setting USER_PASSWORD_FILE)" \
    ./build/sample/kavorine .CN=WordPro.OU=Apps.O=Acme /T /P /I /A
echo
