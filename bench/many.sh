#!/usr/bin/env bash
# Many objects in one run: against a private slapd on 127.0.0.1 that holds
# 1,000 application objects in one container (.CN=App1.OU=Apps.O=Acme, ...,
# each with a caption, a path and an icon order), all read over ldap:// with
# StartTLS, bound as the server's user with its password file, side by side
# in one hyperfine run, three times (bench/compare.sh):
#   (a) kavorine - /T /P /I, the 1,000 names on standard input
#   (b) kavorine '*.OU=Apps.O=Acme' /T /P /I, every object of the container;
#       left out, with a line that says so, where the program answers it
#       with a message
#   (c) ldapsearch: one subtree search of the container for the same attributes
#   (d) ldapsearch -f: 1,000 searches on its one connection, one for each
#       object's DN (ldapsearch puts each line of the file into the filter,
#       the base stays: a one-level search for the entry of that DN, which
#       slapd finds by its DN, as a base search would)
#   (e) 1,000 runs of kavorine, one for each name, from a shell loop
# Each command is a bash command line, whose start hyperfine takes off.
# Prints the table of bench/compare.sh, then the ratios (a)/(d) (the goal: at
# most 1.0), (b)/(c) (at most 1.5) and (e)/(b) (at least 100), as ranges over
# the three runs. The server is stopped and removed at the end, however the
# script ends. Needs the packages of scripts/install-packages.sh slapd bench.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(bash bench/build-program.sh)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=1000
container=OU=Apps.O=Acme
base=ou=Apps,o=Acme
attributes="appCaption appPath appIconOrder"

# shellcheck source=bench/objects-tree.sh
. bench/objects-tree.sh
write_objects_tree "$count" >"$work/tree.json"
seq "$count" | sed "s/.*/.CN=App&.$container/" >"$work/names"
seq "$count" | sed "s/.*/cn=App&,$base/" >"$work/dns"

# shellcheck source=bench/ldap-server.sh
. bench/ldap-server.sh
start_ldap_server "$work/tree.json"
# slapd answers at most 500 entries of a search unless told otherwise; the
# container holds 1,000.
printf '%s\n' "dn: olcDatabase={1}mdb,cn=config" "changetype: modify" "replace: olcSizeLimit" \
    "olcSizeLimit: unlimited" >"$work/no-size-limit.ldif"
bash scripts/private-slapd.sh modify "$work/server" "$work/no-size-limit.ldif"
export NWHOST_TREE=$LDAP_URL NWHOST_USER=$USER_DN NWHOST_PASSWORD_FILE=$USER_PASSWORD_FILE

quoted() { printf '%q' "$1"; }
ldapsearch="ldapsearch -LLL -ZZ -x -H $(quoted "$LDAP_URL") -D $(quoted "$USER_DN") -y $(quoted "$USER_PASSWORD_FILE")"
names=$(quoted "$work/names")
kavorine=$(quoted "$program")
commands=(
    "(a) kavorine -" "$kavorine - /T /P /I <$names"
    "(b) kavorine *.$container" "$kavorine '*.$container' /T /P /I"
    "(c) ldapsearch subtree" "$ldapsearch -b $base -s sub '(objectClass=appApplication)' $attributes"
    "(d) ldapsearch -f" "$ldapsearch -b $base -s one -f $(quoted "$work/dns") '(entryDN:distinguishedNameMatch:=%s)' $attributes"
    "(e) $count runs of kavorine" "while IFS= read -r name; do $kavorine \"\$name\" /T /P /I; done <$names"
)

# Each command, run once, must give every object: a report line for each
# (1,000 lines holding ",Title,") or an entry for each (1,000 "dn:" lines).
# (b) that does not is left out.
given() {  # given COMMAND: how many objects its output gives
    bash -c "$1" 2>/dev/null | grep -c -e ',Title,' -e '^dn: ' || true
}
measured=()
for ((index = 0; index < ${#commands[@]}; index += 2)); do
    name=${commands[index]} command=${commands[index + 1]}
    objects=$(given "$command")
    if [ "$objects" -eq "$count" ]; then
        measured+=("$name" "$command")
    elif [[ $name == "(b)"* ]]; then
        answer=$(bash -c "$command" 2>&1 | grep -v '^$' | head -n 2 | tr '\n' ' ' || true)
        echo "(b) left out: the program answers '*.$container' with a message, not its objects: $answer"
    else
        echo "many.sh: $name gives $objects objects, not $count" >&2
        exit 1
    fi
done

# shellcheck source=bench/compare.sh
. bench/compare.sh
comparison_shell=bash
hyperfine_options=(--min-runs 5)
print_comparison_header
compare "$count objects of one container, /T /P /I, bound (ldap:// with StartTLS)" "${measured[@]}"

# The ratios of two commands' mean and median times in each run.
echo
printf '%-32s %13s %13s  %s\n' "ratio" "by mean" "by median" "goal"
ratio() {  # ratio NAME OVER GOAL
    awk -F, -v name="$1" -v over="$2" -v goal="$3" '
        FNR == 1 { run++; next }
        $1 == name { mean[run, 1] = $2; median[run, 1] = $4; found[1]++ }
        $1 == over { mean[run, 2] = $2; median[run, 2] = $4; found[2]++ }
        function range(low, high) { return sprintf("%.2f-%.2f", low, high) }
        END {
            label = substr(name, 1, 3) "/" substr(over, 1, 3)
            if (found[1] < run || found[2] < run) {
                printf "  %-30s %s\n", label, "not measured: (b) was left out"
                exit
            }
            for (r = 1; r <= run; r++) {
                rm = mean[r, 1] / mean[r, 2]; rd = median[r, 1] / median[r, 2]
                if (r == 1 || rm < lm) lm = rm; if (r == 1 || rm > hm) hm = rm
                if (r == 1 || rd < ld) ld = rd; if (r == 1 || rd > hd) hd = rd
            }
            printf "  %-30s %13s %13s  %s\n", label, range(lm, hm), range(ld, hd), goal
        }' "$work"/times-*.csv
}
ratio "(a) kavorine -" "(d) ldapsearch -f" "at most 1.0"
ratio "(b) kavorine *.$container" "(c) ldapsearch subtree" "at most 1.5"
ratio "(e) $count runs of kavorine" "(b) kavorine *.$container" "at least 100"
