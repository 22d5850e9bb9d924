#!/usr/bin/env bash
# The icon tool: the Windows icon file it writes (its sizes, a PNG picture at 256 pixels and
# opaque 32-bit bitmaps below, each the same picture as the PNG file of that size), and its
# refusals, which leave no file behind. Usage: icon_test.sh MAKE_ICON
set -u
make_icon=$1
. "$(dirname "$0")/require_tools.sh"
require_tools python3 icotool compare
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
frames=(--frames 3000)  # a picture with some lines in it, drawn quickly

"$make_icon" "${frames[@]}" --ico "$dir/octascope.ico" || fail "make_icon --ico exited $?"
"$make_icon" "${frames[@]}" --size 16 --size 24 --size 32 --size 48 --size 256 "$dir" \
  || fail "make_icon DIR exited $?"

# The file's directory and each picture's form, read straight from the bytes.
layout=$(python3 - "$dir/octascope.ico" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
reserved, kind, count = struct.unpack_from("<HHH", data)
assert (reserved, kind) == (0, 1), "not an icon file"
for i in range(count):
    w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    side = w or 256
    picture = data[offset:offset + size]
    assert offset + size <= len(data), "a picture past the end"
    if picture[:8] == b"\x89PNG\r\n\x1a\n":
        form = "png"
    else:
        hsize, bw, bh, _, bbits, compression = struct.unpack_from("<IiiHHI", picture)
        assert (hsize, bw, bh, bbits, compression) == (40, side, 2 * side, 32, 0), "bad bitmap"
        mask_row = (side + 31) // 32 * 4
        assert size == 40 + side * side * 4 + mask_row * side, "bad bitmap size"
        pixels = picture[40:40 + side * side * 4]
        assert all(a == 255 for a in pixels[3::4]), "a pixel not opaque"
        assert not any(picture[40 + side * side * 4:]), "a masked pixel"
        form = "bmp"
    print(f"{side}x{h or 256}:{form}")
PY
) || fail "the icon file does not read back"
[ "$(echo $layout)" = "16x16:bmp 24x24:bmp 32x32:bmp 48x48:bmp 256x256:png" ] \
  || fail "the icon file holds '$(echo $layout)'"
icotool -l "$dir/octascope.ico" >/dev/null || fail "icotool does not read the icon file"

# Each picture is the PNG file of its size.
mkdir "$dir/x"
icotool -x -o "$dir/x" "$dir/octascope.ico"
for size in 16 24 32 48 256; do
  picture=$(ls "$dir/x"/*_"${size}x${size}x"*.png 2>/dev/null)
  convert "$picture" -alpha off "$dir/x/rgb-$size.png"
  differ=$(compare -metric AE "$dir/x/rgb-$size.png" "$dir/octascope-$size.png" null: 2>&1)
  [ "$differ" = 0 ] || fail "the ${size}-pixel picture differs from octascope-$size.png ($differ)"
done

# Refusals: exit 2, a message, nothing written. Each case: what is wrong | its arguments.
cases=(
  "a picture over 256 pixels|--ico $dir/bad.ico --size 300"
  "both a folder and an icon file|--ico $dir/bad.ico $dir"
  "neither|--size 16"
  "a folder that is not there|--ico $dir/missing/bad.ico"
  "a second icon file|--ico $dir/bad.ico --ico $dir/bad2.ico"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what args <<<"$c"
  # shellcheck disable=SC2086
  "$make_icon" --frames 1 $args >"$dir/out" 2>"$dir/err"
  code=$?
  [ "$code" = 2 ] || fail "$what: exit $code, not 2"
  grep -q '^make_icon: ' "$dir/err" || fail "$what: no message"
  [ -e "$dir/bad.ico" ] || [ -e "$dir/bad2.ico" ] && fail "$what: a file was left"
  [ -e "$dir/missing" ] && fail "$what: a folder was made"
done

[ "$status" = 0 ] && echo "PASS: icon tool"
exit "$status"
