#!/usr/bin/env bash
# Runs one file of the web page's tests under node's test runner: link, time and moment (the page's
# pure modules), core (the wasm core against the native renderer), or page, explore, update, first and
# gpu (the page in chromium; gpu its picture scaled by WebGL2).
#   run_test.sh link|time|moment|core|page|explore|update|first|gpu SITE_DIR RENDERER
# A missing tool skips the test (status 77), except under CI, where the install script has put
# everything in place and a missing tool is a failure.
set -u
suite=$1
site=$2
render=$3
here=$(cd "$(dirname "$0")" && pwd)

missing() {
    echo "web_$suite: $1" >&2
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
}

command -v node > /dev/null || missing "node is not installed"
[ -f "$site/octascope.wasm" ] ||
    missing "the site is not built: no clang++ for wasm32-wasi (scripts/install-deps --tests)"
case $suite in
    core | link | time | moment) ;;
    *)
        [ -f "$here/node_modules/playwright-core/package.json" ] ||
            missing "playwright-core is not installed (npm ci in tests/web, done by make test-deps)"
        [ -x "${CHROMIUM:-/usr/bin/chromium}" ] || missing "chromium is not installed"
        ;;
esac
export OCTASCOPE_SITE=$site OCTASCOPE_RENDER=$render
exec node --test "$here/$suite.test.mjs"
