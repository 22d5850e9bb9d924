# What the Windows programs' tests on the screen share: the failures counted, the programs run
# under wine, Linux paths as they see them, and the screen read back. Sourced after ROOT's
# `root`, the script's folder `here` and its temporary folder `work` are set.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() { bash "$here/wine_run.sh" "$root" "$@"; }
# A Linux path as the Windows programs see it, on wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

shot() { import -window root "$work/shot.png" 2>/dev/null; }
# Lit pixels, in a crop or all; the number of colours in a crop; the lit pixels' bounding box.
lit() { convert "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace gray -threshold 0 \
          -format '%[fx:round(mean*w*h)]' info:; }
colours() { convert "$work/shot.png" ${1:+-crop "$1" +repage} -format '%k' info:; }
lit_box() { convert "$work/shot.png" -colorspace gray -threshold 0 -format '%@' info:; }
# Waits up to $1 seconds for the command after it to succeed, taking a screenshot before each try.
poll() {
  local deadline=$((SECONDS + $1)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do shot; "$@" && return 0; sleep 0.2; done
  return 1
}
