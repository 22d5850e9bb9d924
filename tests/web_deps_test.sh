#!/usr/bin/env bash
# scripts/install-web-test-deps without a registry: against one that takes connections and never
# answers, with an empty npm cache, it ends within 60 s with one line, a failure under CI=true and
# a skip otherwise; without npm, the same line at once. Usage: web_deps_test.sh SOURCE_DIR
set -u
root=$1
script=$root/scripts/install-web-test-deps
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v npm >/dev/null; then
  echo "SKIP: npm is not installed"
  exit 77
fi

# A registry that never answers: it takes each connection and holds it.
python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
registry=http://127.0.0.1:$(cat "$work/port")/

# Both runs at once, each in a copy of the tests' folder of its own.
runs=()
for ci in true false; do
  mkdir "$work/$ci"
  cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$work/$ci/"
  (
    start=$(date +%s)
    CI=$ci npm_config_registry=$registry npm_config_cache=$work/$ci/cache \
      bash "$script" "$work/$ci" >"$work/$ci.out" 2>"$work/$ci.err"
    echo "$? $(($(date +%s) - start))" >"$work/$ci.status"
  ) &
  runs+=($!)
done
wait "${runs[@]}"
for ci in true false; do
  read -r status seconds <"$work/$ci.status"
  [ "$seconds" -le 60 ] || fail "CI=$ci: $seconds s without a registry"
  if [ $ci = true ]; then
    said=$(cat "$work/$ci.err")
    [ "$status" = 1 ] && [ ! -s "$work/$ci.out" ] || fail "CI=true: status $status"
  else
    said=$(cat "$work/$ci.out")
    [ "$status" = 0 ] && [ ! -s "$work/$ci.err" ] || fail "CI unset: status $status"
  fi
  [ "$(wc -l <<<"$said")" = 1 ] && grep -q "playwright-core is not installed.*$registry" <<<"$said" ||
    fail "CI=$ci says: $said"
done
grep -q "browser tests will be skipped" "$work/false.out" || fail "no skip said: $(cat "$work/false.out")"

# No npm at all: PATH holds nothing.
mkdir "$work/empty"
CI=false PATH=$work/empty /bin/bash "$script" "$work/false" >"$work/out" 2>&1
[ $? = 0 ] && [ "$(cat "$work/out")" = "npm not found: the web page's browser tests will be skipped" ] ||
  fail "without npm: $(cat "$work/out")"
CI=true PATH=$work/empty /bin/bash "$script" "$work/false" >/dev/null 2>"$work/err"
[ $? = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] || fail "without npm under CI: $(cat "$work/err")"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "install-web-test-deps: all checks passed (without a registry in $seconds s)"
