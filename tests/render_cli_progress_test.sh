#!/usr/bin/env bash
# octascope-render's progress line on a terminal. Usage: render_cli_progress_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

# The progress line on a real terminal: first within a second, then at least once a second, the
# rate in the unit that fits (millions of frames a second drawing, thousands while a slow encoder
# takes the video), the time left as hours or a dash; then SIGINT ends the run.
mkdir -p "$work/slow-encoder"
cat > "$work/slow-encoder/ffmpeg" << 'SLOW'
#!/usr/bin/env python3
# Takes a 640x480 frame every hundredth of a second.
import sys, time
while sys.stdin.buffer.read(640 * 480 * 3):
    time.sleep(0.01)
SLOW
chmod +x "$work/slow-encoder/ffmpeg"
PATH="$work/slow-encoder:$PATH" python3 - "$render" "$work" << 'PY' || fail "the progress line"
import os, pty, re, select, signal, subprocess, sys, time
render, work = sys.argv[1:]
ok = True
cases = (
    (["--frames", "18446744073709551614", "--png", work + "/pty.png"], "render",
     "18446744073709551614", r"[\d.]+[MG]", "\u2014"),
    (["--frames", "4000000000000", "--png", work + "/pty.png"], "render", "4000000000000",
     r"[\d.]+[MG]", r"\d+:\d\d:\d\d"),
    (["--seconds", "3600", "--video", work + "/pty.webm"], "video", "72000000", r"[\d.]+k",
     r"\d+:\d\d(:\d\d)?"),
)
for args, what, total, rate, left in cases:
    master, slave = pty.openpty()
    start = time.time()
    p = subprocess.Popen([render, "--seed", "1"] + args, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    text, times, end = b"", [], start + 3.5
    while time.time() < end:
        if select.select([master], [], [], 0.02)[0]:
            chunk = os.read(master, 4096)
            times += [time.time() - start] * chunk.count(b"\r")
            text += chunk
    p.send_signal(signal.SIGINT)
    status = p.wait()
    os.close(master)
    lines = [l for l in text.decode().split("\r") if "frames/s" in l]
    pattern = r"%s: \d+ of %s frames \(\d+%%\), %s frames/s, %s left\x1b\[K" % (
        what, total, rate, left)
    gaps = [b - a for a, b in zip(times, times[1:])]
    if (not lines or not all(re.fullmatch(pattern, l) for l in lines) or status != -signal.SIGINT
            or times[0] > 1.0 or max(gaps, default=9) > 1.0 or len(lines) < 4):
        print("progress of", args, ":", lines[-1:] if lines else text, status, times[:3], gaps[:3])
        ok = False
sys.exit(not ok or any(".partial-" in n for n in os.listdir(work)))
PY

finish render_cli_progress
