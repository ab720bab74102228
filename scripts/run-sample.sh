#!/usr/bin/env bash
# Builds KAVORINE for this machine in build/sample (the program and its LDAP
# module, no tests) and reads one application object of the sample tree that
# nwclient serves when no tree file is named. Installs only what the
# program's build needs (scripts/install-packages.sh without a group).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh
cmake -S . -B build/sample -DBUILD_TESTING=OFF
cmake --build build/sample -j "$(nproc)" --target kavorine
env -u NWHOST_TREE ./build/sample/kavorine .CN=WordPro.OU=Apps.O=Acme /T /P /I /A
echo
