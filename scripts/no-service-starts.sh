#!/usr/bin/env bash
# Runs a command, as root, while no service may start on this machine, such
# as an apt-get install, whose packages' scripts would otherwise start their
# services (slapd, dbus) through invoke-rc.d:
#   no-service-starts.sh COMMAND [ARGUMENT...]
# invoke-rc.d asks /usr/sbin/policy-rc.d, and 101 forbids the action: one
# that says so is in place while COMMAND runs, and removed afterwards. A
# policy that this machine had already is set aside meanwhile and put back
# as it was, also when COMMAND fails or the run is interrupted (a run cut
# off before it could put it back leaves it beside, and the next run puts
# it back first). Exits with COMMAND's status.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: no-service-starts.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
policy=/usr/sbin/policy-rc.d
saved=$policy.kavorine-saved

if [ -e "$saved" ]; then mv -f "$saved" "$policy"; fi
if [ -e "$policy" ]; then mv "$policy" "$saved"; fi
# shellcheck disable=SC2317  # run by the trap
restore_policy() {
    rm -f "$policy"
    if [ -e "$saved" ]; then mv "$saved" "$policy"; fi
}
trap restore_policy EXIT
printf '%s\n' '#!/bin/sh' '# Put here by no-service-starts.sh of KAVORINE while it installs packages.' 'exit 101' \
    >"$policy"
chmod 755 "$policy"
status=0
"$@" || status=$?
exit "$status"
