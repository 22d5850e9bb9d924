#!/usr/bin/env bash
# `cmake --install` of a build: both programs, their manual pages (compressed), the desktop entry
# and its icon, the software-centre entry, the licences. Usage: install_test.sh BUILD_DIR
set -u
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
status=0
for f in bin/octascope bin/octascope-render share/man/man6/octascope.6.gz \
         share/man/man1/octascope-render.1.gz share/applications/octascope.desktop \
         share/icons/hicolor/256x256/apps/octascope.png \
         share/metainfo/org.octascope.Octascope.metainfo.xml \
         share/doc/octascope/copyright share/doc/octascope/FONT-NOTICE.txt; do
  [ -s "$prefix/$f" ] || { echo "FAIL: $f is not installed"; status=1; }
done
[ -x "$prefix/bin/octascope-render" ] && "$prefix/bin/octascope-render" --version >/dev/null \
  || { echo "FAIL: the installed octascope-render does not run"; status=1; }
grep -q '^Exec=octascope$' "$prefix/share/applications/octascope.desktop" \
  || { echo "FAIL: the desktop entry does not start the show"; status=1; }
exit $status
