#!/usr/bin/env bash
# The web page's benchmarks (bench/web_bench.mjs) with the browser tests' node packages.
# Usage: web_bench.sh RENDERER SITE_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: web_bench.sh RENDERER SITE_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/../tests/web/node_modules/playwright-core/package.json" ]; then
    (cd "$here/../tests/web" && npm ci --no-audit --no-fund)
fi
# The browser tests' helpers it shares ask for the renderer and the site as the tests give them.
export OCTASCOPE_RENDER=$1 OCTASCOPE_SITE=$2
exec node "$here/web_bench.mjs" "$@"
