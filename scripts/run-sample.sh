#!/usr/bin/env bash
# Builds KAVORINE for this machine and reads one application object of the
# sample tree that nwclient serves when no tree file is named.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j "$(nproc)" --target kavorine
env -u NWHOST_TREE ./build/kavorine .CN=WordPro.OU=Apps.O=Acme /T /P /I /A
echo
