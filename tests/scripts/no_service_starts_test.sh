#!/usr/bin/env bash
# scripts/no-service-starts.sh, in a private mount namespace whose /usr/sbin
# is a tmpfs of its own, so that the machine's policy-rc.d is never touched:
# while the command runs, a policy that refuses every start (101) is in
# place; afterwards none is left, or the one that was there is back, byte for
# byte; the command's status is the script's. Skips (77) where it cannot
# make the namespace.
set -euo pipefail
script=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: Scripts.NoServiceStartsDuringAnInstall: it needs root and a mount namespace"
    exit 77
fi
# shellcheck disable=SC2016  # the namespace's own script, expanded there
exec unshare --mount --propagation private bash -euo pipefail -c '
script=$1
policy=/usr/sbin/policy-rc.d
mount -t tmpfs tmpfs /usr/sbin
fail() { echo "no-service-starts test: $*" >&2; exit 1; }

# No policy before: one that refuses while the command runs, none after.
bash "$script" bash -c "[ \"\$($policy; echo \$?)\" = 101 ]" || fail "no refusing policy during the command"
[ ! -e "$policy" ] || fail "a policy left behind"

# The command fails: its status, and still none left.
status=0
bash "$script" bash -c "exit 7" || status=$?
[ "$status" -eq 7 ] || fail "status $status, not the command'"'"'s 7"
[ ! -e "$policy" ] || fail "a policy left behind after a failed command"

# A policy of the machine'"'"'s own: set aside meanwhile, back as it was.
printf "#!/bin/sh\nexit 0\n" >"$policy"
chmod 750 "$policy"
before=$(stat -c %a "$policy"; cat "$policy")
bash "$script" bash -c "[ \"\$($policy; echo \$?)\" = 101 ]" || fail "the machine'"'"'s policy in place during the command"
[ "$(stat -c %a "$policy"; cat "$policy")" = "$before" ] || fail "the machine'"'"'s policy not put back as it was"
echo "no-service-starts test: passed"
' no-service-starts-test "$script"
