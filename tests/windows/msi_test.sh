#!/usr/bin/env bash
# The Windows installer: its database read with msitools (the tables, the summary, every row's
# references, the files of its cabinet), then under wine in a prefix of the test's own: the
# install (the files in Program Files\Octascope, the screensaver in the 64-bit system folder, the
# Start-menu shortcut, the Apps entry with its version, publisher and icon), an upgrade by a
# newer package built here (one entry left, the user's saver settings kept), a refused downgrade,
# and the removal (no file, shortcut, entry or value left).
# Usage: msi_test.sh MSI WXS FILES_DIR ICO VERSION
set -uo pipefail
msi=$1 wxs=$2 files=$3 ico=$4 version=$5
for tool in wine wixl msiinfo msiextract python3; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then echo "FAIL: $tool is not installed"; exit 1; fi
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d)
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
# No mono or gecko offered, and no menu entries of the host made for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY  # msiexec /qn shows nothing
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver --kill 2>/dev/null
    wineserver --wait 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
checked=()
check() { checked+=("$1"); }

# --- The database.
tables=$(msiinfo tables "$msi" | sort | tr '\n' ' ')
for table in Component Directory Feature FeatureComponents File Icon Media Property Registry \
             Shortcut Upgrade InstallExecuteSequence; do
  [[ " $tables" == *" $table "* ]] || fail "no $table table (the tables: $tables)"
done
summary=$(msiinfo suminfo "$msi")
grep -q '^Template: x64;1033$' <<<"$summary" || fail "not a 64-bit package: $summary"
mkdir "$work/tables"
for table in $tables; do
  [[ $table == _* ]] && continue
  msiinfo export "$msi" "$table" >"$work/tables/$table.idt" 2>/dev/null || fail "$table does not export"
done
msiextract -l "$msi" 2>/dev/null | tr '\\' '/' | sort >"$work/cabinet"
# Every reference between rows leads to a row, every file is in the cabinet, and the product's
# identity, upgrade rows, icon and 64-bit components are as built.
python3 - "$work/tables" "$work/cabinet" "$version" <<'PY' || fail "the database does not check"
import os, sys
folder, cabinet, version = sys.argv[1:4]
def table(name):
    lines = open(os.path.join(folder, name + ".idt"), encoding="utf-8").read().split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, l.split("\t"))) for l in lines[3:] if l]
problems = []
def need(ok, what):
    if not ok: problems.append(what)
directories = {r["Directory"]: r for r in table("Directory")}
components = {r["Component"]: r for r in table("Component")}
files = {r["File"]: r for r in table("File")}
registry = {r["Registry"]: r for r in table("Registry")}
features = {r["Feature"] for r in table("Feature")}
icons = {r["Name"] for r in table("Icon")}
props = {r["Property"]: r["Value"] for r in table("Property")}
for d, r in directories.items():
    need(not r["Directory_Parent"] or r["Directory_Parent"] in directories, f"directory {d}'s parent")
for c, r in components.items():
    need(r["Directory_"] in directories, f"component {c}'s directory")
    need(int(r["Attributes"]) & 256, f"component {c} is not 64-bit")
    key = r["KeyPath"]
    if key:
        where = registry if int(r["Attributes"]) & 4 else files
        need(key in where and where[key]["Component_"] == c, f"component {c}'s key path {key}")
for f, r in files.items():
    need(r["Component_"] in components, f"file {f}'s component")
for r in table("FeatureComponents"):
    need(r["Feature_"] in features and r["Component_"] in components, f"feature row {r}")
referenced = {r["Component_"] for r in table("FeatureComponents")}
need(referenced == set(components), "a component in no feature")
for r in table("Registry"):
    need(r["Component_"] in components, f"registry row {r['Registry']}'s component")
for r in table("Shortcut"):
    need(r["Component_"] in components and r["Directory_"] in directories, f"shortcut {r['Shortcut']}")
    need(r["Target"].startswith("[#") and r["Target"][2:-1] in files, "the shortcut's target")
sequences = sorted(int(r["Sequence"]) for r in files.values())
need(sequences == list(range(1, len(files) + 1)), "the files' sequence")
need(max(int(r["LastSequence"]) for r in table("Media")) >= len(files), "the media's last file")
def path(d):  # a directory's place below the target: "." adds nothing, long names after "|"
    r = directories[d]
    if not r["Directory_Parent"]: return []
    name = r["DefaultDir"].split(":")[0].split("|")[-1]
    return path(r["Directory_Parent"]) + ([] if name == "." else [name])
expected = sorted("/".join(path(components[r["Component_"]]["Directory_"]) +
                           [r["FileName"].split("|")[-1]]) for r in files.values())
in_cabinet = sorted(open(cabinet).read().split("\n")[:-1])
need(in_cabinet == expected, f"the cabinet holds {in_cabinet}, not {expected}")
# The saver's settings go with a removal, but not with the removal of an older version that an
# upgrade makes.
removal = [r for r in table("InstallExecuteSequence") if r["Action"] == "RemoveRegistryValues"]
need(len(removal) == 1 and removal[0]["Condition"] == "NOT UPGRADINGPRODUCTCODE",
     "the settings' removal in an upgrade")
need(props.get("ProductVersion") == version, "the version")
need(props.get("Manufacturer") == "The Octascope developers", "the publisher")
need(props.get("UpgradeCode") == "{795B39CA-45E2-46DD-A009-7B7BA36C7E59}", "the upgrade code")
need(props.get("ALLUSERS") == "1", "not per machine")
need(props.get("ARPPRODUCTICON") in icons, "the Apps entry's icon")
upgrades = table("Upgrade")
need(all(r["UpgradeCode"] == props.get("UpgradeCode") for r in upgrades) and len(upgrades) == 2,
     "the upgrade rows")
for p in problems: print("  " + p)
sys.exit(1 if problems else 0)
PY
check "msiinfo: the tables, the summary's 64-bit template, every row's references, the cabinet's files"

# --- Under wine.
if ! wine wineboot --init </dev/null >"$work/wineboot.log" 2>&1; then
  echo "FAIL: wineboot"; cat "$work/wineboot.log"; exit 1
fi
drive=$WINEPREFIX/drive_c
program_dir="$drive/Program Files/Octascope"
system_scr=$drive/windows/system32/octascope.scr
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
settings_key='HKCU\Software\Octascope'
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
msiexec() {
  local log=$work/msiexec-$((++runs)).log
  wine msiexec "$@" /qn /l*v "$(windows_path "$log")" </dev/null >/dev/null 2>&1
  local status=$?
  wineserver --wait 2>/dev/null  # the installer's service ends with its work done
  return "$status"
}
runs=0
# The Apps entries named Octascope, one "key version publisher" line each.
entries() {
  wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { if (name == "Octascope") print key, version, publisher; key = $0; name = version = publisher = "" }
    $1 == "DisplayName" { name = $3 }
    $1 == "DisplayVersion" { version = $3 }
    $1 == "Publisher" { publisher = substr($0, index($0, "REG_SZ") + 10) }
    END { if (name == "Octascope") print key, version, publisher }'
}
# The shortcut in the menu of all users, or in the user's, where wine's installer puts a
# per-machine package's.
shortcut_found() {
  find "$drive/ProgramData" "$drive/users" -path '*/Start Menu/Programs/Octascope.lnk' 2>/dev/null |
    grep -m1 .
}
# The icon that the product's registration gives Apps, present.
product_icon() {
  wine reg query 'HKLM\Software\Classes\Installer\Products' /s /v ProductIcon 2>/dev/null |
    tr -d '\r' | awk '$1 == "ProductIcon" { print $3 }' | grep -i 'octascope\.ico$'
}

installed_as() {  # VERSION: everything in place, one entry of that version
  local v=$1 f
  for f in octascope.exe octascope.scr LICENSE.txt README.txt FONT-NOTICE.txt; do
    cmp -s "$files/$f" "$program_dir/$f" || fail "$v: Program Files\\Octascope\\$f is not the package's"
  done
  cmp -s "$files/octascope.scr" "$system_scr" || fail "$v: the screensaver is not in system32"
  local lnk
  if lnk=$(shortcut_found); then
    grep -aq 'octascope\.exe' "$lnk" || fail "$v: the shortcut does not lead to octascope.exe"
  else
    fail "$v: no Start-menu shortcut"
  fi
  local list
  list=$(entries)
  [ "$(grep -c . <<<"$list")" = 1 ] || fail "$v: the Apps entries: ${list:-none}"
  [[ $list == *" $v The Octascope developers" ]] || fail "$v: the Apps entry is '$list'"
  local icon
  icon=$(product_icon) || fail "$v: the Apps entry has no icon"
  [ -n "$icon" ] && { icon=${icon#C:\\}; [ -s "$drive/${icon//\\//}" ] || fail "$v: the icon $icon is missing"; }
  wine reg query "$settings_key" >/dev/null 2>&1 || fail "$v: no $settings_key"
}

msiexec /i "$(windows_path "$msi")" || fail "the install exited $?"
installed_as "$version"
check "install: the five files in Program Files\\Octascope as packed, octascope.scr in system32, the Start-menu shortcut to octascope.exe, one Apps entry with version $version, the publisher and the product icon, $settings_key"

# The saver's settings, as its dialog saves them.
wine reg add "$settings_key" /v Speed /t REG_DWORD /d 2000 /f >/dev/null 2>&1

# A newer package from the same source and files.
newer=$(python3 -c 'import sys; v = sys.argv[1].split("."); v[-1] = str(int(v[-1]) + 1); print(".".join(v))' "$version")
(cd "$(dirname "$files")" && wixl --arch x64 --define "Version=$newer" \
   --define "SourceDir=$(basename "$files")" --define "IconFile=$(realpath --relative-to=. "$ico")" \
   --output "$work/newer.msi" "$wxs") >/dev/null 2>"$work/wixl.log" \
  || { fail "wixl: $(cat "$work/wixl.log")"; }
msiexec /i "$(windows_path "$work/newer.msi")" || fail "the upgrade exited $?"
installed_as "$newer"
check "upgrade to $newer: the same files, one Apps entry of version $newer"

# The older package once the newer is in: refused, and the newer stays.
if msiexec /i "$(windows_path "$msi")"; then fail "the older package installed over the newer"; fi
[[ $(entries) == *" $newer "* ]] || fail "the refused downgrade changed the Apps entry: $(entries)"
check "downgrade to $version: refused, $newer stays"

# The removal as an upgrade makes it on Windows, with UPGRADINGPRODUCTCODE set (wine's upgrade
# removes the older product without it): the settings stay. Then installed again.
settings_kept() { wine reg query "$settings_key" /v Speed 2>/dev/null | grep -q '0x7d0'; }
wine reg add "$settings_key" /v Speed /t REG_DWORD /d 2000 /f >/dev/null 2>&1
msiexec /x "$(windows_path "$work/newer.msi")" \
  'UPGRADINGPRODUCTCODE={00000000-0000-0000-0000-000000000001}' || fail "the removal by an upgrade exited $?"
[ -e "$program_dir/octascope.exe" ] && fail "the removal by an upgrade left the files"
settings_kept || fail "the removal by an upgrade took the saver's settings"
msiexec /i "$(windows_path "$work/newer.msi")" || fail "the second install exited $?"
installed_as "$newer"
settings_kept || fail "the second install lost the saver's settings"
check "removal by an upgrade (UPGRADINGPRODUCTCODE set): the files go, the saver's settings stay"

msiexec /x "$(windows_path "$work/newer.msi")" || fail "the removal exited $?"
[ -e "$program_dir" ] && fail "Program Files\\Octascope is left: $(ls "$program_dir")"
[ -e "$system_scr" ] && fail "system32\\octascope.scr is left"
lnk=$(shortcut_found) && fail "the shortcut $lnk is left"
[ -n "$(entries)" ] && fail "an Apps entry is left: $(entries)"
product_icon >/dev/null && fail "the product's icon is left registered"
[ -n "$(find "$drive/windows/Installer" -iname 'octascope.ico' 2>/dev/null)" ] && fail "the icon's copy is left"
wine reg query "$settings_key" >/dev/null 2>&1 && fail "$settings_key is left"
check "removal: no Program Files\\Octascope, no system32\\octascope.scr, no shortcut, no Apps entry, no product icon or its copy, no $settings_key"

for c in "${checked[@]}"; do echo "checked: $c"; done
[ "$failures" -eq 0 ] || exit 1
echo "windows msi: all checks passed ($(stat -c %s "$msi") bytes)"
