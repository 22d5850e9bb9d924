#!/usr/bin/env bash
# The Windows zip: its files, and two programs that stand alone: 64-bit GUI programs that import
# only Windows' own DLLs, each with the show's icon at 16, 24, 32, 48 and 256 pixels. Usage: zip_test.sh path/to/octascope-VERSION-windows-x86_64.zip
set -uo pipefail
zip=$1
objdump=x86_64-w64-mingw32-objdump
for tool in unzip file "$objdump" wrestool icotool; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then echo "FAIL: $tool is not installed"; exit 1; fi
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

name=$(basename "$zip" .zip)
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: $zip does not unpack"; exit 1; }
(cd "$work/unpacked" && find . -type f | sort) >"$work/files"
printf '%s\n' "./$name/FONT-NOTICE.txt" "./$name/LICENSE.txt" "./$name/README.txt" \
  "./$name/octascope.exe" "./$name/octascope.scr" >"$work/expected"
cmp -s "$work/files" "$work/expected" || fail "the zip holds: $(cat "$work/files")"

# Windows' own DLLs, which every Windows has.
system_dlls='^(KERNEL32|USER32|GDI32|ADVAPI32|WINMM|msvcrt)\.dll$'
for program in octascope.exe octascope.scr; do
  path=$work/unpacked/$name/$program
  [ -f "$path" ] || continue
  description=$(file -b "$path")
  [[ $description == "PE32+ executable (GUI) x86-64"* ]] || fail "$program is $description"
  dlls=$("$objdump" -p "$path" | awk '/DLL Name:/ {print $3}')
  echo "$program imports: $(echo $dlls)"
  for dll in $dlls; do
    [[ $dll =~ $system_dlls ]] || fail "$program imports $dll"
  done
  # The icon group, the first (Explorer's), with its pictures' sizes.
  groups=$(wrestool -l --type=group_icon "$path" | grep -o -- '--name=[^ ]*' | tr '\n' ' ')
  [ "$groups" = "--name=1 " ] || fail "$program has icon groups '$groups', not one named 1"
  wrestool -x --type=group_icon --name=1 -o "$work/$program.ico" "$path" 2>/dev/null
  sizes=$(icotool -l "$work/$program.ico" 2>/dev/null | grep -o -- '--width=[0-9]*' | tr '\n' ' ')
  [ "$sizes" = "--width=16 --width=24 --width=32 --width=48 --width=256 " ] \
    || fail "$program's icon has the sizes '$sizes'"
done
for text in README.txt LICENSE.txt FONT-NOTICE.txt; do
  grep -q $'\r$' "$work/unpacked/$name/$text" || fail "$text has no Windows line ends"
done
grep -q 'right-click\|Right-click' "$work/unpacked/$name/README.txt" || fail "the README does not say how to install"

[ "$failures" -eq 0 ] || exit 1
echo "windows zip: all checks passed ($(stat -c %s "$zip") bytes)"
