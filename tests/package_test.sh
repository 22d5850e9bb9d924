#!/usr/bin/env bash
# The Debian package: builds it from the build folder with CPack, checks it with lintian and the
# desktop entry and AppStream validators, checks every path and mode in it, installs it into an
# empty root and runs what it installed. Where a tool is missing the test is skipped (77), but
# under CI it fails.
# Usage: package_test.sh BUILD_DIR CPACK HAVE_SAVER (1 when the build has the screensaver)
set -u
build=$1 cpack=$2 have_saver=$3

missing=()
for tool in "$cpack" dpkg dpkg-deb lintian desktop-file-validate appstreamcli man gzip; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$tmp"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "Depends: $(field Depends)"

# Control fields: what CPack was told, and Depends computed from the programs' libraries.
[ "$(field Package)" = octascope ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
[ "$(field Recommends)" = ffmpeg ] || fail "Recommends is '$(field Recommends)'"
[ "$(field Suggests)" = "xscreensaver | xsecurelock" ] || fail "Suggests is '$(field Suggests)'"
for lib in libc6 libpng16-16 libsdl2-2.0-0 libwayland-client0; do
  field Depends | grep -Eq "(^|, )$lib( |,|$)" || fail "Depends lacks $lib"
done
# lintian: no error. Its findings are printed for the record.
TMPDIR=$tmp HOME=$tmp lintian --fail-on error --display-info "$deb" >"$tmp/lintian.log" 2>&1 ||
  fail "lintian found errors"
echo "lintian:"
grep -v 'root privileges' "$tmp/lintian.log"

# Every regular file in the package, with its mode: nothing more, nothing less.
expected=(
  "755 usr/bin/octascope"
  "755 usr/bin/octascope-render"
  "644 usr/share/man/man6/octascope.6.gz"
  "644 usr/share/man/man1/octascope-render.1.gz"
  "644 usr/share/applications/octascope.desktop"
  "644 usr/share/metainfo/org.octascope.Octascope.metainfo.xml"
  "644 usr/share/doc/octascope/copyright"
  "644 usr/share/doc/octascope/changelog.gz"
  "644 usr/share/doc/octascope/FONT-NOTICE.txt"
  "644 usr/share/bash-completion/completions/octascope-render"
  "644 usr/share/bash-completion/completions/octascope-saver"
  "644 usr/share/zsh/vendor-completions/_octascope-render"
  "644 usr/share/zsh/vendor-completions/_octascope-saver"
)
for size in 16 32 48 64 128 256; do
  expected+=("644 usr/share/icons/hicolor/${size}x${size}/apps/octascope.png")
done
if [ "$have_saver" = 1 ]; then
  expected+=(
    "755 usr/libexec/xscreensaver/octascope-saver"
    "644 usr/share/xscreensaver/config/octascope-saver.xml"
    "644 usr/share/man/man6/octascope-saver.6.gz"
  )
else
  echo "note: the build has no octascope-saver; its files are not checked"
fi
mode_number() {  # drwxr-xr-x -> 755
  local p=$1 n=0 i
  for i in 1 2 3 4 5 6 7 8 9; do n=$((n * 2)); [ "${p:$i:1}" != - ] && n=$((n + 1)); done
  printf '%o' "$n"
}
dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c"
: >"$tmp/files"
while read -r perms owner _ _ _ path _; do
  path=${path#./}
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case $perms in
    d*) [ "$perms" = drwxr-xr-x ] || fail "directory $path has mode $perms" ;;
    -*) echo "$(mode_number "$perms") $path" >>"$tmp/files" ;;
    *) fail "$path is neither a file nor a directory ($perms)" ;;
  esac
done <"$tmp/contents"
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
sort -o "$tmp/files" "$tmp/files"
diff -u "$tmp/expected" "$tmp/files" >"$tmp/diff" ||
  { cat "$tmp/diff"; fail "the package's files and modes differ from the list above"; }

# Install into an empty root. Its dpkg database holds the host's entries for the packages named in
# Depends, so that dpkg checks the computed dependencies without installing them. Without root
# privileges dpkg cannot do that; the package is then only unpacked.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/available"
for pkg in $(field Depends | tr ',|' '\n\n' | awk '{print $1}' | sort -u); do
  dpkg-query -s "$pkg" >>"$root/var/lib/dpkg/status" 2>/dev/null || continue
  echo >>"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/info/$(dpkg-query -W -f '${binary:Package}' "$pkg").list"
done
if [ "$(id -u)" -eq 0 ]; then
  # --path-include undoes a host's path-exclude settings (slim images drop manual pages).
  dpkg --root="$root" --log="$tmp/dpkg.log" --path-include='*' -i "$deb" >"$tmp/dpkg.out" 2>&1 ||
    { cat "$tmp/dpkg.out"; fail "dpkg -i into an empty root"; }
  [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}' octascope)" = \
    "install ok installed" ] || fail "dpkg does not list the package as installed"
else
  echo "note: not root, so the package is unpacked with dpkg -x instead of installed"
  dpkg -x "$deb" "$root" || fail "dpkg -x"
fi
while read -r mode path; do
  [ -f "$root/$path" ] && [ "$(stat -c %a "$root/$path")" = "$mode" ] ||
    fail "$path is not installed with mode $mode"
done <"$tmp/expected"

# What was installed works.
[ "$("$root/usr/bin/octascope-render" --version)" = "octascope-render $version" ] ||
  fail "the installed octascope-render --version"
for page in "$root"/usr/share/man/man*/*; do
  [[ $page == *.gz ]] || { fail "$page is not compressed"; continue; }
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err")
  [ -s "$tmp/man.err" ] && { cat "$tmp/man.err"; fail "man -l $page warns"; }
  grep -q '^NAME' <<<"$out" || fail "man -l $page shows no NAME section"
done
desktop-file-validate "$root/usr/share/applications/octascope.desktop" || fail "desktop entry"
grep -qx 'Icon=octascope' "$root/usr/share/applications/octascope.desktop" ||
  fail "the desktop entry names no icon"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$tmp/as.log" 2>&1 ||
  { cat "$tmp/as.log"; fail "appstreamcli validate"; }
appstreamcli validate-tree --no-net "$root" >"$tmp/as.log" 2>&1 ||
  { cat "$tmp/as.log"; fail "appstreamcli validate-tree"; }
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/octascope.png
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] &&
    [ "${w:-}" = "$size" ] && [ "${h:-}" = "$size" ] || fail "$icon is not a ${size}x$size PNG"
done
# The version is the same in the package, its changelog and its software-centre entry.
changelog_version=$(gzip -dc "$root/usr/share/doc/octascope/changelog.gz" |
  sed -n '1s/^octascope (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog is at '$changelog_version', not $version"
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the metainfo has no release $version"
copyright=$root/usr/share/doc/octascope/copyright
grep -q 'Permission is hereby granted' "$copyright" && grep -qF "$(head -1 "$build/FONT-NOTICE.txt")" \
  "$copyright" || fail "the copyright file lacks the licence or the font's notice"
if [ "$have_saver" = 1 ]; then
  # xscreensaver runs its hacks from usr/libexec/xscreensaver and reads their settings files.
  [ -x "$root/usr/libexec/xscreensaver/octascope-saver" ] || fail "the saver is not executable"
  grep -q '<screensaver' "$root/usr/share/xscreensaver/config/octascope-saver.xml" ||
    fail "the saver's settings file is not one"
fi
exit $status
