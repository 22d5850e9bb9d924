#!/usr/bin/env bash
# octascope-render's mistakes: bad input refused in one line with status 2, values echoed safely,
# a terminal refused for binary output, an option given twice; --help and --version.
# Usage: render_cli_mistakes_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

# Bad input: one line on stderr, status 2, and no file left.
bad "unknown option" --bogus
bad "no output" --seconds 10
grep -qx "octascope-render: nothing to write: give --png, --video, --flashes, --screen, --dac, --palette or --trace (or --gallery or --flashes-of)" \
    "$work/err" || fail "no output: says '$(cat "$work/err")'"
# A slip gets its hint (the cases are in options_tests), a value is shown escaped, in one line.
bad "a slip" --seeds 5
grep -qx -- "octascope-render: unknown option '--seeds'; did you mean --seed?" "$work/err" \
    || fail "--seeds: says '$(cat "$work/err")'"
bad "no hint far from every option" --bogus
grep -q "did you mean" "$work/err" && fail "--bogus gets a hint: $(cat "$work/err")"
bad "pattern not a name" --pattern spiral --png "$work/x.png"
bad "from beyond the last frame" --from 18446744073709551614 --frames 1 --png "$work/x.png"
bad "quality for a GIF" --quality 10 --video "$work/x.gif"
bad "quality too high for an MP4" --quality 52 --video "$work/x.mp4"
bad "list with a run" --list-patterns --frames 10
bad "seed out of range" --seed 65536
bad "negative seed" --seed -1
bad "seed not a number" --seed 12x
bad "frames not a number" --frames ten
bad "pattern out of range" --pattern 19
bad "missing value" --frames
bad "unwritable path" --frames 10 --png "$work/no/such/dir/x.png"
bad "unwritable second path" --frames 10 --png "$work/ok.png" --dac "$work/no/x.dac"
[ -e "$work/ok.png" ] && fail "no output is left when another output fails"
bad "unknown video extension" --frames 10 --video "$work/show.avi"
bad "scale 0" --frames 10 --png "$work/big.png" --scale 0
bad "scale 9" --frames 10 --png "$work/big.png" --scale 9
bad "GIF faster than 50 frames a second" --frames 10 --video "$work/show.gif" --fps 60
bad "frames and seconds" --frames 10 --seconds 1 --png "$work/x.png"
bad "gallery with a seed" --gallery "$work/gallery" --seed 3
bad "flashes and a trace" --frames 10 --flashes --trace
bad "flashes and a picture to standard output" --frames 10 --flashes --png -
bad "gentle for a picture" --frames 10 --gentle --png "$work/x.png"
bad "quality for the flash count" --frames 10 --flashes --quality 20
bad "gentle for the gallery" --gallery "$work/gallery" --gentle
bad "gallery in an unwritable folder" --gallery "$work/no/such/gallery"
touch "$work/a-file"
bad "gallery where a file is" --gallery "$work/a-file"
# A picture named as another format's, sizes out of their range or shape, --size and --flashes-of
# beside what they cannot go with.
while read -r what args; do
    # shellcheck disable=SC2086
    (cd "$work" && bad "$what" --frames 10 $args)
done << 'EOF'
png-named-jpg --png x.jpg
png-named-JPEG --png x.JPEG
png-named-webp --png x.webp
png-named-gif --png out.gif
size-zero --size 0x480 --png x.png
size-too-wide --size 3841x100 --png x.png
size-too-many-pixels --size 3840x2161 --png x.png
size-too-tall --size 2160x3841 --png x.png
size-no-height --size 1920x --png x.png
size-sign --size +1920x1080 --png x.png
size-star --size 1920*1080 --png x.png
size-and-scale --size 1920x1080 --scale 2 --png x.png
size-without-picture --size 1920x1080 --flashes
size-odd-mp4 --size 641x480 --video x.mp4
size-for-gallery --size 1920x1080 --gallery g
flashes-of-with-seed --flashes-of x.mkv --seed 3
EOF
(cd "$work" && bad "png named jpg" --png x.jpg --frames 10)
grep -qx "octascope-render: --png x.jpg: the name says JPEG, but --png writes PNG; name it .png" \
    "$work/err" || fail "--png x.jpg: says '$(cat "$work/err")'"
(cd "$work" && bad "--flashes-of a missing file" --flashes-of no-such.mkv)
grep -qx "octascope-render: no-such.mkv: No such file or directory" "$work/err" \
    || fail "--flashes-of a missing file: says '$(cat "$work/err")'"
mkfifo "$work/fifo.mkv"
bad "--flashes-of a FIFO" --flashes-of "$work/fifo.mkv"
grep -q "fifo.mkv: not a regular file" "$work/err" || fail "--flashes-of a FIFO: says '$(cat "$work/err")'"
ls "$work" | grep -Eq '^(x|out)\.' && fail "a refused picture was written"
bad "a value with a newline and an escape" --seed $'5\nfoo\e[31m' --png "$work/x.png"
grep -qxF "octascope-render: --seed: '5\\nfoo\\x1b[31m' is not a whole number from 0 to 65535" \
    "$work/err" || fail "an escaped value: says '$(cat "$work/err")'"
bad "a file name that is not UTF-8" --frames 10 --png "$work/no/x"$'\xff\e'.png
grep -qF "/no/x\\xff\\x1b.png: No such file or directory" "$work/err" \
    || fail "an escaped file name: says '$(cat "$work/err")'"
[ -e "$work/x.png" ] && fail "a refused run wrote a picture"

# Pictures and dumps to "-" refuse a terminal on standard output, in one line, before any frame;
# a pipe there takes them.
python3 - "$render" << 'PY' || fail "a terminal on standard output"
import os, pty, subprocess, sys
ok = True
for option in ("--png", "--screen", "--dac", "--palette"):
    master, slave = pty.openpty()
    try:
        # Written there, a dump fills the terminal's buffer, where nothing reads it, and waits.
        p = subprocess.run([sys.argv[1], "--seed", "1", "--frames", "0", option, "-"],
                           stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE,
                           timeout=10)
    except subprocess.TimeoutExpired:
        print(option, "-: wrote onto the terminal")
        ok = False
        continue
    finally:
        os.close(slave)
    os.set_blocking(master, False)
    try:
        written = os.read(master, 4096)
    except OSError:
        written = b""
    os.close(master)
    err = p.stderr.decode()
    want = "octascope-render: %s -: standard output is a terminal" % option
    if p.returncode != 2 or written or err.count("\n") != 1 or not err.startswith(want):
        print(option, "-: status", p.returncode, "wrote", len(written), "bytes, said", repr(err))
        ok = False
sys.exit(not ok)
PY
"$render" --seed 1 --frames 0 --dac - | cmp -s - <("$render" --seed 1 --frames 0 --dac /proc/self/fd/1) \
    || fail "--dac - to a pipe"

# An option given twice is refused, whatever the spelling of its value.
for args in "--png a.png --png b.png" "--seed 1 --seed=2" "--trace --trace"; do
    (cd "$work" && "$render" --frames 1 $args >/dev/null 2>"$work/err"); status=$?
    [ $status -eq 2 ] && grep -q "is given twice" "$work/err" || fail "$args: status $status"
done
[ ! -e "$work/a.png" ] && [ ! -e "$work/b.png" ] || fail "a refused run wrote a picture"

for help in --help -help -h; do
    "$render" $help | grep -q -- '--seed' || fail "$help"
done
"$render" --version | grep -Eq '^octascope-render [0-9]' || fail "--version"

finish render_cli_mistakes
