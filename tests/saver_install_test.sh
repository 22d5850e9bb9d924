#!/usr/bin/env bash
# `cmake --install` of the saver: the program where the screensaver daemon looks for it, its
# settings file for the settings dialog, and its manual page. Usage: saver_install_test.sh BUILD_DIR
set -u
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }
program=$prefix/libexec/xscreensaver/octascope-saver
settings=$prefix/share/xscreensaver/config/octascope-saver.xml
[ -x "$program" ] || fail "the program is not in libexec/xscreensaver"
[ -s "$settings" ] || fail "the settings file is not in share/xscreensaver/config"
man=$prefix/share/man/man6/octascope-saver.6
[ -s "$man" ] || fail "the manual page is not installed"
grep -q '^\.TH OCTASCOPE-SAVER 6 .*"Octascope [0-9]' "$man" || fail "the manual page has no version"
grep -q 'XSECURELOCK_SAVER=/usr/libexec/xscreensaver/octascope-saver' "$man" ||
  fail "the manual page does not say how to use it with xsecurelock"
"$program" --help | grep -q -- --window-id || fail "the installed program does not run"
# The settings file: its name, the line the daemon runs, and a speed slider the program takes.
grep -q '<screensaver name="octascope-saver" _label="Octascope">' "$settings" || fail "settings: its name"
grep -q '<command arg="--root"/>' "$settings" || fail "settings: the --root argument"
grep -q '<_description>' "$settings" || fail "settings: the description"
grep -q '<string id="seed" [^>]*arg="--seed %"' "$settings" || fail "settings: the seed"
# Every argument the settings dialog can pass: each control's low, high and default values in its
# arg, the seed field's lowest and highest seed, and each choice's or checkbox's arg-set, all taken
# by the program.
python3 - "$settings" > "$prefix/settings-args" << 'PY' || fail "settings: not read"
import sys, xml.dom.minidom as m
doc = m.parse(sys.argv[1])
for number in doc.getElementsByTagName("number"):
    for value in ("low", "high", "default"):
        print(number.getAttribute("arg").replace("%", number.getAttribute(value)))
# A text field (the seed): its lowest and highest; left empty, the dialog passes nothing.
for string in doc.getElementsByTagName("string"):
    for value in ("0", "65535"):
        print(string.getAttribute("arg").replace("%", value))
for tag in ("option", "boolean"):
    for element in doc.getElementsByTagName(tag):
        if element.hasAttribute("arg-set"):
            print(element.getAttribute("arg-set"))
PY
[ -s "$prefix/settings-args" ] || fail "settings: no argument"
while read -r args; do
  # shellcheck disable=SC2086
  "$program" $args --help >/dev/null 2>&1 || fail "settings: the program refuses $args"
done < "$prefix/settings-args"
if command -v python3 >/dev/null; then
  python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' "$settings" ||
    fail "settings: not well-formed XML"
fi
exit $status
