#!/bin/sh
# The Wine prefix that the tests run the Windows programs in, and its
# server, kept alive for the whole test run:
#   wine_prefix.sh start PREFIX TMPDIR XDG [ROOT]
#   wine_prefix.sh stop PREFIX TMPDIR XDG [ROOT]
# start makes the prefix once, the folder that stands for TMPDIR in every
# Wine run of the tests, and starts the prefix's Wine server in persistent
# mode, with Wine's own processes, so that no test meets a server that is
# shutting down after another test's run; stop ends them. The server goes on its own 10 minutes after the
# last Wine program, should the test run be cut off before it is stopped.
# ROOT, where given, holds the Wine to run (the Wine 10 lane, run inside
# in_wine10_root.sh); else this machine's own. In that lane the server's
# process number goes to TMPDIR/server.pid: its network namespace is the
# lane's.
# No dialog may come up: Wine's Mono and Gecko installers are switched off;
# nor may anything be written to the user's home folder: Wine's menu builder
# (menu entries, file types in ~/.local/share) is switched off too.
# Where there is no /run/user/UID, Debian's Wine 8 keeps its server's socket
# in a new TMPDIR/wine-XXXXXX folder, which outlives the server; in the build
# folder, nothing of it is left in /tmp. The caches and settings that Wine
# and its libraries keep in the home folder (fontconfig's caches for Wine's
# 32-bit and 64-bit sides in ~/.cache/fontconfig) go to XDG/cache,
# XDG/config, XDG/data and XDG/state.
set -eu
[ $# -ge 4 ] || { echo "usage: wine_prefix.sh start|stop PREFIX TMPDIR XDG [ROOT]" >&2; exit 2; }
verb=$1 root=${5:-}
export WINEPREFIX="$2" TMPDIR="$3" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_CACHE_HOME="$4/cache" XDG_CONFIG_HOME="$4/config" XDG_DATA_HOME="$4/data" XDG_STATE_HOME="$4/state"
unset DISPLAY WAYLAND_DISPLAY
in_lane() {
    if [ -n "$root" ]; then
        XDG_RUNTIME_DIR=/run/user/$(id -u) chroot "$root" "$@"
    else
        "$@"
    fi
}

case $verb in
start)
    mkdir -p -m 700 "$TMPDIR"
    mkdir -p "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        in_lane wine wineboot --init </dev/null
        in_lane wineserver --wait
        test -f "$WINEPREFIX/system.reg"
    fi
    # wineboot's server, or one that a cut-off run left, makes way.
    in_lane wineserver --kill 2>/dev/null || true
    in_lane wineserver --wait
    in_lane wineserver --persistent=600 </dev/null >/dev/null 2>&1
    # Wine's own processes (services, devices) start with the first program
    # and live as long as the server: they must not hold a test's output
    # pipes open, so they start here, without any.
    in_lane wine wineboot </dev/null >/dev/null 2>&1
    if [ -n "$root" ]; then
        # The server holds the lane's network namespace, which the tests join
        # by its number (in_wine10_root.sh --join TMPDIR/server.pid).
        namespace=$(readlink /proc/self/ns/net)
        for comm in /proc/[0-9]*/comm; do
            pid=${comm#/proc/}
            pid=${pid%/comm}
            case $(cat "$comm" 2>/dev/null) in
            wineserver*)
                if [ "$(readlink "/proc/$pid/ns/net")" = "$namespace" ]; then
                    echo "$pid" >"$TMPDIR/server.pid"
                fi
                ;;
            esac
        done
        test -s "$TMPDIR/server.pid"
    fi
    ;;
stop)
    in_lane wineserver --kill 2>/dev/null || true
    in_lane wineserver --wait
    rm -f "$TMPDIR/server.pid"
    ;;
*)
    echo "wine_prefix.sh: start or stop, not $verb" >&2
    exit 2
    ;;
esac
