#!/usr/bin/env bash
# octascope-render's outputs: the dumps, the trace's format, the PNG, a seed said and repeated;
# outputs written in place (FIFOs, pipes, sockets, "-") or replaced whole (keeping mode, owner and
# links); closed standard streams; failed writes. Usage: render_cli_outputs_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

# The first palette: entry 1 is (46, 5, 26) and entry 2 (42, 5, 19) before any frame.
"$render" --seed 1 --frames 0 --dac "$work/dac" --palette "$work/pal" --screen "$work/screen" \
    || fail "dumps at frame 0"
[ "$(od -An -tu1 -N9 "$work/dac" | tr -s ' ')" = " 0 0 0 46 5 26 42 5 19" ] || fail "DAC entries 1 and 2"
[ "$(stat -c %s "$work/dac")" = 768 ] || fail "DAC dump size"
[ "$(stat -c %s "$work/screen")" = 307200 ] || fail "screen dump size"
[ "$(tr -d '\0' < "$work/screen" | wc -c)" = 0 ] || fail "blank screen"

# The trace: the header naming the columns, a pick before frame 1, one line a frame, the random
# state last.
"$render" --seed 5 --frames 250 --trace > "$work/trace" || fail "trace run"
head -1 "$work/trace" | grep -qx '# pick N ROW DURATION CLEAR | frame N X Y COLOUR | rng STATE' \
    || fail "header line: '$(head -1 "$work/trace")'"
sed -n 2p "$work/trace" | grep -Eq '^pick 1 [0-9]+ [0-9]+ [01]$' || fail "first pick line"
[ "$(grep -c '^frame ' "$work/trace")" = 250 ] || fail "frame line count"
sed -n 3p "$work/trace" | grep -Eq '^frame 1 -?[0-9]+ -?[0-9]+ -?[0-9]+$' || fail "frame line"
tail -1 "$work/trace" | grep -Eq '^rng [0-9]+$' || fail "rng line"
"$render" --seed 5 --frames 250 --trace | cmp -s - "$work/trace" || fail "the same seed repeats"
"$render" --seed 5 --frames 20000 --pattern 16 --trace | grep '^pick' | grep -vq '^pick [0-9]* 16 ' \
    && fail "--pattern forces the row"

# Without --frames or --seconds a run is 100000 frames.
[ "$("$render" --seed 5 --trace | tail -2 | head -1 | cut -d' ' -f1-2)" = "frame 100000" ] \
    || fail "the default run length"


# Without --seed the seed is said on stderr, and repeats the run.
"$render" --frames 300 --trace > "$work/t1" 2> "$work/err" || fail "unseeded run"
seed=$(sed -n 's/^seed \([0-9]*\)$/\1/p' "$work/err")
[ -n "$seed" ] || fail "seed on stderr"
"$render" --seed "$seed" --frames 300 --trace | cmp -s - "$work/t1" || fail "the said seed repeats the run"

# A PNG picture.
"$render" --seed 3 --frames 5000 --png "$work/show.png" || fail "png run"
[ "$(head -c 8 "$work/show.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "PNG signature"
[ "$(od -An -tu1 -j16 -N8 "$work/show.png" | tr -s ' ')" = " 0 0 2 128 0 0 1 224" ] || fail "PNG size 640x480"


# Outputs that exist and are not regular files are written in place: a FIFO (and a link to one),
# a pipe behind /proc/self/fd/1 and process substitution, a socket, and "-". No file replaces them.
"$render" --seed 1 --frames 3000 --dac "$work/ref.dac" --palette "$work/ref.palette" \
    --screen "$work/ref.screen" --png "$work/ref.png" || fail "reference outputs"
mkfifo "$work/fifo"
ln -s fifo "$work/fifo-link"
for option in --dac --palette --screen --png; do
    ref="$work/ref.${option#--}"
    for name in fifo fifo-link; do
        timeout -s KILL 20 cat "$work/fifo" > "$work/from-fifo" &
        reader=$!
        timeout -s KILL 20 "$render" --seed 1 --frames 3000 "$option" "$work/$name" \
            || fail "$option to a $name"
        wait $reader
        cmp -s "$work/from-fifo" "$ref" || fail "$option to a $name: what came through"
        [ -p "$work/fifo" ] || fail "$option to a $name: the FIFO is still a FIFO"
    done
    "$render" --seed 1 --frames 3000 "$option" /proc/self/fd/1 | cmp -s - "$ref" \
        || fail "$option to /proc/self/fd/1 in a pipe"
    "$render" --seed 1 --frames 3000 "$option" - | cmp -s - "$ref" || fail "$option to -"
    "$render" --seed 1 --frames 3000 "$option" >(cat > "$work/from-substitution") \
        || fail "$option to a process substitution"
    sleep 0.2
    cmp -s "$work/from-substitution" "$ref" || fail "$option through a process substitution"
done
python3 - "$render" "$work/ref.dac" << 'PY' || fail "--dac to a socket"
import socket, subprocess, sys
ours, theirs = socket.socketpair()
p = subprocess.Popen([sys.argv[1], "--seed", "1", "--frames", "3000", "--dac", "/proc/self/fd/1"],
                     stdout=theirs)
theirs.close()
data = b"".join(iter(lambda: ours.recv(65536), b""))
sys.exit(p.wait() != 0 or data != open(sys.argv[2], "rb").read())
PY


# A regular file is replaced whole, keeping its mode and (where allowed) its owner; through a
# symbolic link the file it leads to is replaced and the link stays; a name of 255 bytes fits.
printf old > "$work/kept.dac"
chmod 640 "$work/kept.dac"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$work/kept.dac"
owner=$(stat -c %u:%g "$work/kept.dac")
"$render" --seed 1 --frames 3000 --dac "$work/kept.dac" || fail "replacing a file"
cmp -s "$work/kept.dac" "$work/ref.dac" || fail "the replaced file's contents"
[ "$(stat -c %a "$work/kept.dac")" = 640 ] || fail "the replaced file keeps its mode"
[ "$(stat -c %u:%g "$work/kept.dac")" = "$owner" ] || fail "the replaced file keeps its owner"
mkdir "$work/real"
printf old > "$work/real/target.dac"
ln -s real/target.dac "$work/link.dac"
ln -s "$work/real/new.dac" "$work/dangling.dac"
"$render" --seed 1 --frames 3000 --dac "$work/link.dac" --palette "$work/dangling.dac" \
    || fail "outputs through links"
[ -L "$work/link.dac" ] && cmp -s "$work/real/target.dac" "$work/ref.dac" \
    || fail "a link keeps leading to the replaced file"
[ -L "$work/dangling.dac" ] && cmp -s "$work/real/new.dac" "$work/ref.palette" \
    || fail "a dangling link gets its file"
long="$work/$(printf 'a%.0s' $(seq 251)).dac"
"$render" --seed 1 --frames 3000 --dac "$long" && cmp -s "$long" "$work/ref.dac" \
    || fail "a file name of 255 bytes"


# A failed write, to standard output or a file, is one line naming it and status 1.
failed_write() {  # what, reason, render arguments (standard output is /dev/full)
    local what=$1 reason=$2; shift 2
    "$@" > /dev/full 2> "$work/err"
    local status=$?
    [ $status = 1 ] || fail "$what: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] && grep -q "$reason" "$work/err" \
        || fail "$what: says '$(cat "$work/err")'"
}
failed_write "--trace to a full disk" "standard output: No space left on device" \
    "$render" --seed 1 --frames 100000 --trace
failed_write "--help to a full disk" "standard output: No space left on device" "$render" --help
failed_write "--png - to a full disk" "standard output: No space left on device" \
    "$render" --seed 1 --frames 10 --png -
failed_write "--png in place to a full disk" "/proc/self/fd/1: No space left on device" \
    "$render" --seed 1 --frames 10 --png /proc/self/fd/1
failed_write "--dac in place to a full disk" "/proc/self/fd/1: No space left on device" \
    "$render" --seed 1 --frames 10 --dac /proc/self/fd/1
failed_write "the gallery's list to a full disk" "standard output: No space left on device" \
    "$render" --gallery "$work/full-gallery"
# A small file system of its own, where root may mount one: a trace cut short by a full disk.
mkdir "$work/small"
if mount -t tmpfs -o size=64k tmpfs "$work/small" 2> /dev/null; then
    "$render" --seed 1 --frames 100000 --trace > "$work/small/trace" 2> "$work/err"
    status=$?
    [ $status = 1 ] && grep -q "No space left on device" "$work/err" \
        || fail "a trace on a full file system: status $status"
    rm -f "$work/small/trace"
    "$render" --seed 1 --frames 10 --scale 8 --png "$work/small/big.png" 2> "$work/err"
    status=$?
    [ $status = 1 ] && [ "$(grep -o "$work/small/big.png" "$work/err" | wc -l)" = 1 ] \
        && grep -q "No space left on device" "$work/err" \
        || fail "a PNG on a full file system: status $status, '$(cat "$work/err")'"
    ls "$work/small" | grep -q . && fail "a PNG on a full file system: a file is left"
    umount "$work/small"
fi


# Closed standard streams: no output file takes their numbers. With output closed, what would go
# there is refused; a picture alone is written whole.
rm -f "$work"/closed*
"$render" --seed 1 --frames 10 --trace --png "$work/closed1.png" >&- 2>/dev/null
[ $? -eq 2 ] && [ ! -e "$work/closed1.png" ] || fail "a trace to a closed standard output"
"$render" --seed 1 --frames 10 --png "$work/closed2.png" 2>&- || fail "a picture with stderr closed"
"$render" --seed 1 --frames 10 --png "$work/closed3.png" <&- >&- 2>&- || fail "all three closed"
for f in closed2.png closed3.png; do
    [ "$(head -c 8 "$work/$f" | od -An -c | tr -d ' ')" = '211PNG\r\n032\n' ] || fail "$f is not a PNG"
done


finish render_cli_outputs
