#!/usr/bin/env bash
# The Windows installer: its database read with msitools (the tables, the summary, every row's
# references, the files of its cabinet), then under wine in a prefix of the test's own: the
# install (the files in Program Files\Octascope, the screensaver in the 64-bit system folder, the
# Start-menu shortcuts to the show and to the screensaver's settings, the Apps entry with its
# version, publisher and icon), an upgrade by a newer package built here (one entry left, the
# user's saver settings kept), a refused downgrade, the removal (no file, shortcut, entry or value
# left); then an install into a folder named with spaces and letters beyond ASCII, its removal
# refused with a message while the show runs from it (on a virtual X server of the test's own),
# and complete once the show has ended.
# Usage: msi_test.sh MSI WXS FILES_DIR ICO VERSION SETUP_DLL
set -uo pipefail
msi=$1 wxs=$2 files=$3 ico=$4 version=$5 setup_dll=$6
for tool in wine wixl msiinfo msiextract python3 Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then echo "FAIL: $tool is not installed"; exit 1; fi
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d)
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
# Wine reads the command line's folder names as UTF-8 whatever the run's locale.
export LC_ALL=C.UTF-8
# No mono or gecko offered, and no menu entries of the host made for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY  # msiexec /qn shows nothing
show_pid= xvfb_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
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
             Shortcut Upgrade InstallExecuteSequence AppSearch RegLocator Binary CustomAction; do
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
# The check that no program of the package runs comes before anything is changed; the saver's
# settings are read before an upgrade removes the older version and written back after it, and a
# removal takes them only where it is no upgrade's; the folder is found again from the registry.
rows = {r["Action"]: r for r in table("InstallExecuteSequence")}
at = lambda action: int(rows[action]["Sequence"]) if action in rows else -1
need(at("CostFinalize") < at("CheckNotRunning") < at("InstallValidate"),
     "the running programs' check and its place")
need(at("SaveSettings") < at("RemoveExistingProducts") < at("RestoreSettings") <
     at("InstallInitialize") and at("SaveSettings") > at("FindRelatedProducts"),
     "the settings kept around the older version's removal")
need(all(rows.get(a, {}).get("Condition") == "WIX_UPGRADE_DETECTED"
         for a in ("SaveSettings", "RestoreSettings")), "the settings kept in an upgrade only")
need(rows.get("RemoveRegistryValues", {}).get("Condition") == "NOT UPGRADINGPRODUCTCODE",
     "the settings' removal in an upgrade")
actions = {r["Action"]: r for r in table("CustomAction")}
binaries = {r["Name"] for r in table("Binary")}
for name in ("CheckNotRunning", "SaveSettings", "RestoreSettings"):
    need(name in actions and actions[name]["Source"] in binaries and
         actions[name]["Target"] == name, f"{name}'s DLL and entry")
search = [r for r in table("AppSearch") if r["Property"] == "INSTALLDIR"]
locators = {r["Signature_"]: r for r in table("RegLocator")}
need(len(search) == 1 and search[0]["Signature_"] in locators and
     any(r["Value"] == "[INSTALLDIR]" and r["Key"] == locators[search[0]["Signature_"]]["Key"]
         for r in table("Registry")), "the installed folder remembered and found again")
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

# The settings shortcut in the same menu, to the screensaver's /c.
settings_shortcut_found() {
  find "$drive/ProgramData" "$drive/users" -path '*/Start Menu/Programs/Octascope settings.lnk' \
    2>/dev/null | grep -m1 .
}
# The link's arguments are UTF-16.
has_settings_argument() { python3 -c 'import sys; sys.exit("/c".encode("utf-16-le") not in open(sys.argv[1], "rb").read())' "$1"; }

installed_as() {  # VERSION [FOLDER]: everything in place, one entry of that version
  local v=$1 dir=${2:-$program_dir} f
  for f in octascope.exe octascope.scr LICENSE.txt README.txt FONT-NOTICE.txt; do
    cmp -s "$files/$f" "$dir/$f" || fail "$v: $f in ${dir#"$drive"/} is not the package's"
  done
  cmp -s "$files/octascope.scr" "$system_scr" || fail "$v: the screensaver is not in system32"
  local lnk
  if lnk=$(shortcut_found); then
    grep -aq 'octascope\.exe' "$lnk" || fail "$v: the shortcut does not lead to octascope.exe"
  else
    fail "$v: no Start-menu shortcut"
  fi
  if lnk=$(settings_shortcut_found); then
    grep -aq 'octascope\.scr' "$lnk" && has_settings_argument "$lnk" ||
      fail "$v: the settings shortcut does not lead to octascope.scr /c"
  else
    fail "$v: no Start-menu shortcut to the settings"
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
check "install: the five files in Program Files\\Octascope as packed, octascope.scr in system32, the Start-menu shortcuts to octascope.exe and to octascope.scr /c, one Apps entry with version $version, the publisher and the product icon, $settings_key"

# The saver's settings, as its dialog saves them.
wine reg add "$settings_key" /v Speed /t REG_DWORD /d 2000 /f >/dev/null 2>&1

# A newer package from the same source and files.
newer=$(python3 -c 'import sys; v = sys.argv[1].split("."); v[-1] = str(int(v[-1]) + 1); print(".".join(v))' "$version")
(cd "$(dirname "$files")" && wixl --arch x64 --define "Version=$newer" \
   --define "SourceDir=$(basename "$files")" --define "IconFile=$(realpath --relative-to=. "$ico")" \
   --define "SetupDll=$(realpath --relative-to=. "$setup_dll")" \
   --output "$work/newer.msi" "$wxs") >/dev/null 2>"$work/wixl.log" \
  || { fail "wixl: $(cat "$work/wixl.log")"; }
settings_kept() { wine reg query "$settings_key" /v Speed 2>/dev/null | grep -q '0x7d0'; }
msiexec /i "$(windows_path "$work/newer.msi")" || fail "the upgrade exited $?"
installed_as "$newer"
settings_kept || fail "the upgrade took the saver's settings"
check "upgrade to $newer: the same files, one Apps entry of version $newer, the saver's Speed kept"

# The older package once the newer is in: refused, and the newer stays.
if msiexec /i "$(windows_path "$msi")"; then fail "the older package installed over the newer"; fi
[[ $(entries) == *" $newer "* ]] || fail "the refused downgrade changed the Apps entry: $(entries)"
check "downgrade to $version: refused, $newer stays"

msiexec /x "$(windows_path "$work/newer.msi")" || fail "the removal exited $?"
[ -e "$program_dir" ] && fail "Program Files\\Octascope is left: $(ls "$program_dir")"
[ -e "$system_scr" ] && fail "system32\\octascope.scr is left"
lnk=$(shortcut_found) && fail "the shortcut $lnk is left"
[ -n "$(entries)" ] && fail "an Apps entry is left: $(entries)"
product_icon >/dev/null && fail "the product's icon is left registered"
[ -n "$(find "$drive/windows/Installer" -iname 'octascope.ico' 2>/dev/null)" ] && fail "the icon's copy is left"
wine reg query "$settings_key" >/dev/null 2>&1 && fail "$settings_key is left"
lnk=$(settings_shortcut_found) && fail "the settings shortcut $lnk is left"
wine reg query 'HKLM\Software\Octascope' >/dev/null 2>&1 && fail "HKLM\\Software\\Octascope is left"
check "removal: no Program Files\\Octascope, no system32\\octascope.scr, no shortcuts, no Apps entry, no product icon or its copy, no $settings_key, no remembered folder"

# --- A folder of the person's choice, with spaces and letters beyond ASCII; removed while the
# show runs from it.
custom='C:\Mes programmes\Octascopé'
custom_dir="$drive/Mes programmes/Octascopé"
msiexec /i "$(windows_path "$msi")" "INSTALLDIR=$custom\\" || fail "the install into $custom exited $?"
installed_as "$version" "$custom_dir"
[ -e "$program_dir" ] && fail "the install into $custom made Program Files\\Octascope"
check "install into $custom: the five files there, none in Program Files"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display") wine "$custom\\octascope.exe" </dev/null >/dev/null 2>&1 &
show_pid=$!
shown=
for _ in $(seq 300); do
  DISPLAY=:$(cat "$work/display") xdotool search --name '^Octascope$' >/dev/null 2>&1 && { shown=1; break; }
  kill -0 "$show_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$shown" ]; then
  # Not waited for by the prefix's server, which the show keeps running.
  log=$work/msiexec-running.log
  wine msiexec /x "$(windows_path "$msi")" /qn /l*v "$(windows_path "$log")" </dev/null >/dev/null 2>&1
  [ $? -ne 0 ] || fail "the removal while the show runs succeeded"
  LC_ALL=C grep -aq 'Octascope is running (C:\\Mes programmes\\Octascop.\\octascope\.exe)\. End it' "$log" ||
    fail "the refused removal's message: $(grep -a -m1 -i 'running' "$log")"
  installed_as "$version" "$custom_dir"
  check "removal while the show runs from $custom: refused with a message naming it, everything stays"
else
  fail "the show from $custom did not open its window"
fi
kill "$show_pid" 2>/dev/null
wait "$show_pid" 2>/dev/null
show_pid=
wineserver --wait 2>/dev/null
msiexec /x "$(windows_path "$msi")" || fail "the removal from $custom exited $?"
[ -e "$custom_dir" ] && fail "$custom is left: $(ls "$custom_dir")"
[ -n "$(find "$drive" -iname 'octascope*' -not -path '*/windows/Installer/*' 2>/dev/null)" ] &&
  fail "files are left: $(find "$drive" -iname 'octascope*' 2>/dev/null)"
[ -n "$(entries)" ] && fail "an Apps entry is left: $(entries)"
check "removal from $custom once the show has ended: no folder, no file of the package, no Apps entry"

for c in "${checked[@]}"; do echo "checked: $c"; done
[ "$failures" -eq 0 ] || exit 1
echo "windows msi: all checks passed ($(stat -c %s "$msi") bytes)"
