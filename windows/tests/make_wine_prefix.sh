#!/bin/sh
# Makes the Wine prefix that the tests run the Windows programs in, once:
#   make_wine_prefix.sh PREFIX
# No dialog may come up: Wine's Mono and Gecko installers are switched off.
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ -f "$WINEPREFIX/system.reg" ]; then
    exit 0
fi
wine wineboot --init </dev/null
wineserver --wait
test -f "$WINEPREFIX/system.reg"
