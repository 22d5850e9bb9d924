#!/usr/bin/env bash
# The web page's benchmarks (bench/web_bench.mjs) with the browser tests' node packages.
# Usage: web_bench.sh RENDERER SITE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/../tests/web/node_modules/playwright-core/package.json" ]; then
    (cd "$here/../tests/web" && npm ci --no-audit --no-fund)
fi
exec node "$here/web_bench.mjs" "$@"
