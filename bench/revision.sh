#!/usr/bin/env bash
# KAVORINE as an earlier revision builds it beside the working tree's, each
# making a whole LDAP run: the sample tree's word processor, /T /P /I, read
# from a private slapd on 127.0.0.1 over ldap:// with StartTLS, bound as the
# server's user with its password file. Side by side in one hyperfine run,
# three times (bench/compare.sh): the ranges of their mean and median times,
# of the ratio of the working tree's to the revision's, and the peak memory.
#   bench/revision.sh REVISION    (a commit, branch or tag, as git archive takes it)
# Needs git and the packages of scripts/install-packages.sh slapd bench.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 1 ] || { echo "usage: bench/revision.sh REVISION" >&2; exit 2; }
revision=$1
program=$(bash bench/build-program.sh)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The revision's program from its files alone, built as build-program.sh builds.
mkdir "$work/source"
git archive "$revision" | tar -x -C "$work/source"
cmake -S "$work/source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target kavorine >/dev/null

# shellcheck source=bench/ldap-server.sh
. bench/ldap-server.sh
start_ldap_server examples/sample-tree.json
export NWHOST_TREE=$LDAP_URL NWHOST_USER=$USER_DN NWHOST_PASSWORD_FILE=$USER_PASSWORD_FILE

# shellcheck source=bench/compare.sh
. bench/compare.sh
hyperfine_options=(--min-runs 20)
print_comparison_header
compare "a bound read of one object, /T /P /I (ldap:// with StartTLS)" \
    "kavorine at $revision" "$work/build/kavorine .CN=WordPro.OU=Apps.O=Acme /T /P /I" \
    "kavorine" "$program .CN=WordPro.OU=Apps.O=Acme /T /P /I"
