#!/usr/bin/env bash
# scripts/install-deps against stand-ins for apt-get, sudo, dpkg-query and id on PATH: a first run
# updates once and installs each package once, a second run installs and updates nothing (and so
# asks sudo nothing), and a package gone since is the only one installed again.
# Usage: install_deps_test.sh SOURCE_DIR
set -u
script=$1/scripts/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-ins: a package database in $work/installed, one name a line, and a log of the calls.
mkdir "$work/bin"
: >"$work/installed"
cat >"$work/bin/dpkg-query" <<STUB
#!/bin/bash
# -W -f=FORMAT PACKAGE...: "name installed" for each installed one, as \${Package} \${db:Status-Status};
# a package named twice is shown once, as dpkg-query does.
shift 2
status=0
for p in \$(printf '%s\n' "\$@" | sort -u); do
  if grep -qxF "\$p" "$work/installed"; then echo "\$p installed"
  else echo "dpkg-query: no packages found matching \$p" >&2; status=1; fi
done
exit \$status
STUB
cat >"$work/bin/apt-get" <<STUB
#!/bin/bash
echo "apt-get \$*" >>"$work/calls"
if [ "\$1" = install ]; then
  for p; do case \$p in -*|install) ;; *) echo "\$p" >>"$work/installed" ;; esac; done
fi
STUB
cat >"$work/bin/sudo" <<STUB
#!/bin/bash
echo sudo >>"$work/calls"
exec "\$@"
STUB
# Not root, so that the script goes through sudo.
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo 1000
STUB
chmod +x "$work/bin"/*

run() {  # install-deps ARGUMENTS, with the stand-ins first on PATH; the calls in $work/calls
  : >"$work/calls"
  PATH="$work/bin:$PATH" bash "$script" "$@" >"$work/out" 2>&1
}

run --tests || fail "a first run: status $?: $(tail -3 "$work/out")"
[ "$(grep -c '^apt-get update' "$work/calls")" = 1 ] || fail "a first run does not update once"
installs=$(grep '^apt-get install' "$work/calls")
[ "$(wc -l <<<"$installs")" = 1 ] || fail "a first run does not install in one call"
packages=$(tr ' ' '\n' <<<"${installs#apt-get install}" | grep -v '^-' | grep .)
[ -n "$packages" ] || fail "a first run installs nothing"
twice=$(sort <<<"$packages" | uniq -d)
[ -z "$twice" ] || fail "listed more than once: $twice"
grep -qx sudo "$work/calls" || fail "a first run without root does not go through sudo"
for package in cmake libsdl2-dev xvfb clang-14 chromium; do
  grep -qx "$package" <<<"$packages" || fail "--tests does not install $package"
done

for args in --tests "" --windows; do
  run $args || fail "a second run ($args): status $?"
  [ ! -s "$work/calls" ] || fail "a second run ($args) calls: $(tr '\n' ' ' <"$work/calls")"
done

grep -vx xvfb "$work/installed" >"$work/kept" && mv "$work/kept" "$work/installed"
run --tests || fail "a run after xvfb went: status $?"
[ "$(grep '^apt-get' "$work/calls")" = "apt-get update -q
apt-get install -y -q --no-install-recommends xvfb" ] ||
  fail "a run after xvfb went calls: $(tr '\n' ' ' <"$work/calls")"

run --bogus
[ $? = 2 ] || fail "an unknown argument is not refused with status 2"
[ ! -s "$work/calls" ] || fail "an unknown argument calls apt-get"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "install-deps: all checks passed"
