#!/usr/bin/env bash
# The include check (cmake/check_includes.cmake) on small trees of its own: a clean tree passes,
# and each include that leaves its file's folder is refused, named in the message.
# Usage: check_includes_test.sh SOURCE_DIR
set -uo pipefail
check=$1/cmake/check_includes.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A tree holding the clean files below and, when given, one more file with one include line.
tree() {
  local root=$1 file=${2:-} line=${3:-}
  mkdir -p "$root/src/host/sdl" "$root/src/core" "$root/apps/show"
  printf '#pragma once\n' >"$root/src/host/sdl/sdl_host.h"
  printf '#pragma once\n' >"$root/src/core/int16.h"
  printf '#include "host/sdl/sdl_host.h"\n#include "sdl_host.h"\n' >"$root/src/host/sdl/sdl_host.cpp"
  printf '#include <vector>\n#include "core/int16.h"\n' >"$root/apps/show/main.cpp"
  if [ -n "$file" ]; then
    mkdir -p "$(dirname "$root/$file")"
    printf '%s\n' "$line" >"$root/$file"
  fi
}

tree "$work/clean"
cmake -DROOT="$work/clean" -P "$check" >"$work/clean.out" 2>&1 || fail "a clean tree: $(cat "$work/clean.out")"

n=0
while IFS='|' read -r file line; do
  root=$work/case$((++n))
  tree "$root" "$file" "$line"
  if cmake -DROOT="$root" -P "$check" >"$root.out" 2>&1; then
    fail "$file: $line passed"
  elif ! grep -qF "$file: #include \"$(sed 's/[^"]*"\([^"]*\)".*/\1/' <<<"$line")\"" "$root.out"; then
    fail "$file: $line: not named in: $(cat "$root.out")"
  fi
done <<'CASES'
src/host/sdl/wide.cpp|#include "../x/y.h"
src/host/sdl/wide.cpp|  #  include "../../core/int16.h"
src/host/here.h|#include "./sdl/sdl_host.h"
src/host/beside.cpp|#include "sdl/sdl_host.h"
apps/show/reach.cpp|#include "../../src/core/int16.h"
CASES

[ "$failures" -eq 0 ] || exit 1
echo "include check: all checks passed"
