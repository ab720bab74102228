#!/bin/sh
# Makes the Wine prefix that the tests run the Windows programs in, once, and
# the folder that stands for TMPDIR in every Wine run of the tests:
#   make_wine_prefix.sh PREFIX TMPDIR
# No dialog may come up: Wine's Mono and Gecko installers are switched off;
# nor may anything be written to the user's home folder: Wine's menu builder
# (menu entries, file types in ~/.local/share) is switched off too.
# Where there is no /run/user/UID, Debian's Wine keeps its server's socket in
# a new TMPDIR/wine-XXXXXX folder, which outlives the server; in the build
# folder, nothing of it is left in /tmp.
set -eu
export WINEPREFIX="$1" TMPDIR="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p -m 700 "$TMPDIR"
if [ -f "$WINEPREFIX/system.reg" ]; then
    exit 0
fi
wine wineboot --init </dev/null
wineserver --wait
test -f "$WINEPREFIX/system.reg"
