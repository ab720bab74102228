#!/usr/bin/env bash
# Checks what goes to users of this machine, from a configured and built Linux
# build folder (build/linux unless given): the manual page passes mandoc's
# lint and fits an 80-column terminal; cmake --install puts the program and
# the page under a prefix, where the program runs and prints what each of
# the page's examples shows it printing; the Debian package made by
# cpack passes lintian without an error or a warning, installs, runs as
# /usr/bin/kavorine loading only the C library, shows its manual page with
# man, and is purged again without leaving anything behind. Installs and
# purges the package kavorine on this machine (as root, or through sudo,
# after a line that says so), while no service may start
# (scripts/no-service-starts.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/linux}
bash scripts/install-packages.sh package

fail() {
    echo "test-package.sh: $*" >&2
    exit 1
}

# The sample tree's word processor, read as /T /P /I /A: the exact bytes.
sample_arguments=(.CN=WordPro.OU=Apps.O=Acme /T /P /I /A)
expected_report=$'\n.CN=WordPro.OU=Apps.O=Acme,Admin,Installed for the whole office.\r\nAsk the help desk before changing the path.\r\n,Icon,3,Path,F:\\APPS\\WP.EXE,Title,Word Processor'

expect_sample_report() {
    local program=$1
    env -u NWHOST_TREE "$program" "${sample_arguments[@]}" >"$work/report" || fail "$program: exit status $?"
    printf '%s' "$expected_report" | cmp -s - "$work/report" \
        || fail "$program printed another report line: $(cat -A "$work/report")"
}

work=$(mktemp -d)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
package_installed=false
clean_up() {
    if $package_installed; then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout=600 purge -y -qq kavorine >/dev/null || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT

echo "manual page: mandoc lint, 80 columns"
lint=$(mandoc -Tlint man/kavorine.1 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint man/kavorine.1: $lint"
wide=$(MANWIDTH=80 LC_ALL=C man -l -P cat man/kavorine.1 | awk 'length($0) > 80')
[ -z "$wide" ] || fail "manual page lines wider than 80 columns: $wide"

echo "cmake --install under a prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/kavorine" ] || fail "no program at bin/kavorine"
cmp man/kavorine.1 "$work/prefix/share/man/man1/kavorine.1" || fail "no manual page at share/man/man1/kavorine.1"
expect_sample_report "$work/prefix/bin/kavorine"

echo "manual page: each example that shows its output prints it"
# In the page's literal blocks, a "$ kavorine ARGUMENTS" line followed by
# lines that are not the next command is a run of the sample tree and what
# it prints, the roff escapes \& and \e read as nothing and a backslash. The
# page leaves out the CR of the notes' line ends and the prompt that follows
# the report line on its own line; so the run's CRs and last line ends are
# not compared.
check_man_example() {
    local command=$1 expected=$2 arguments printed
    read -ra arguments <<<"$command"
    printed=$(env -u NWHOST_TREE "$work/prefix/bin/kavorine" "${arguments[@]}" | tr -d '\r') || true
    [ "$printed" = "$expected" ] || fail "manual page: \$ kavorine $command prints $(printf '%s' "$printed" | cat -A), not what the page shows"
    examples=$((examples + 1))
}
examples=0 literal=false command="" shown=""
while IFS= read -r line; do
    case $line in
    .Bd\ -literal*) literal=true; command="" ;;
    .Ed | '$ '* | '> '*)
        [ -z "$command" ] || [ -z "$shown" ] || check_man_example "$command" "${shown%$'\n'}"
        command="" shown=""
        [ "$line" != .Ed ] || literal=false
        if $literal && [[ $line == '$ kavorine '* ]]; then command=${line#\$ kavorine }; fi ;;
    *)
        if [ -n "$command" ]; then
            line=${line//\\&/}
            shown+=${line//\\e/\\}$'\n'
        fi ;;
    esac
done <man/kavorine.1
[ "$examples" -ge 4 ] || fail "manual page: only $examples examples with their output were found"

echo "Debian package: cpack -G DEB"
# What cpack says, on standard error too, is shown only when it fails.
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$version" = 1.2.0 ] || fail "project version $version, not 1.2.0"
deb=$PWD/$build/kavorine_${version}_$(dpkg --print-architecture).deb
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version $(dpkg-deb -f "$deb" Version)"
# dpkg-shlibdeps's list, in the order of the names: the C library and the
# LDAP module's libraries (libldap's package named by its release) among them.
depends=$(dpkg-deb -f "$deb" Depends)
for library in "libc6 " libldap "libbsd0 "; do
    [[ ", $depends" == *", $library"* ]] || fail "$deb: dependencies $depends, without ${library% }"
done

echo "Debian package: lintian"
# Its informational tags are left aside, as its root warning is, unless it
# fails. It leaves files of its own in TMPDIR.
TMPDIR=$work lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in $deb"; }

echo "Debian package: install, run /usr/bin/kavorine, man kavorine"
[ ${#as_root[@]} -eq 0 ] || echo "test-package.sh: installing $deb with sudo (purged again at the end)"
package_installed=true
"${as_root[@]}" bash scripts/no-service-starts.sh env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log" >&2; fail "apt-get install $deb failed"; }
[ "$(command -v kavorine)" = /usr/bin/kavorine ] || fail "kavorine is not /usr/bin/kavorine"
expect_sample_report /usr/bin/kavorine
libraries=$(ldd /usr/bin/kavorine | awk '{print $1}' | grep -vE '^(linux-vdso\.so\.1|libc\.so\.6|/lib[^ ]*/ld-linux[^/ ]*\.so\.[0-9]+)$' || true)
[ -z "$libraries" ] || fail "/usr/bin/kavorine loads more than the C library: $libraries"
man -P cat kavorine 2>/dev/null | grep -q 'kavorine .* show attribute values of an NDS Application object' \
    || fail "man kavorine does not show the manual page"

echo "Debian package: purge"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 purge -y -qq kavorine >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log" >&2; fail "apt-get purge kavorine failed"; }
package_installed=false
status=$(dpkg-query -W -f='${db:Status-Status}' kavorine 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "package kavorine left as $status"
for left in /usr/bin/kavorine /usr/lib/kavorine /usr/share/man/man1/kavorine.1 /usr/share/man/man1/kavorine.1.gz \
    /usr/share/doc/kavorine; do
    [ ! -e "$left" ] || fail "$left left behind"
done
echo "test-package.sh: all passed"
