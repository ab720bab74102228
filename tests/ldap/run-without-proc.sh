#!/usr/bin/env bash
# Runs a command as in a container without /proc, in a user and mount
# namespace of its own: /proc is an empty file system but for what the
# sanitizers' run-time reads of its own process (its environment, its maps
# and its threads), so that the command cannot learn its own file from
# /proc/self/exe. Exits 97 when the namespace cannot be made, after a line
# on standard error that says why.
#
#   run-without-proc.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [ "${1:-}" != --inside ]; then
    # unshare's own words say why the system refuses the namespaces (none
    # allowed, or too many made already).
    if ! refusal=$(unshare --user --map-root-user --mount true 2>&1); then
        echo "run-without-proc.sh: no user and mount namespace: ${refusal:-unshare failed}" >&2
        exit 97
    fi
    exec unshare --user --map-root-user --mount bash "$0" --inside "$@"
fi
shift
# The command's process is this one's: exec keeps the process id.
pid=$$
mount -t tmpfs none /dev/shm || exit 97
mkdir /dev/shm/proc && mount --rbind /proc /dev/shm/proc || exit 97
mount -t tmpfs none /proc && mkdir "/proc/$pid" || exit 97
for entry in environ maps task; do
    if [ -d "/dev/shm/proc/$pid/$entry" ]; then
        mkdir "/proc/$pid/$entry" || exit 97
    else
        touch "/proc/$pid/$entry" || exit 97
    fi
    mount --rbind "/dev/shm/proc/$pid/$entry" "/proc/$pid/$entry" || exit 97
done
ln -s "$pid" /proc/self || exit 97
exec "$@"
