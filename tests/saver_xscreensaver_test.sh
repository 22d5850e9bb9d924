#!/usr/bin/env bash
# The saver under the real screensaver daemon: xscreensaver runs for an unprivileged user (it
# launches no hack as root) with a settings file naming only this saver; activation starts
# `octascope-saver --root` and the screen shows the show, deactivation ends it.
# Usage: saver_xscreensaver_test.sh path/to/octascope-saver
set -uo pipefail
saver=$1
source "$(dirname "$0")/saver_common.sh"
require_tools Xvfb python3 python3-xlib xscreensaver xscreensaver-command setpriv
# The screen holds the picture twice enlarged, centred at (32, 24).
start_xvfb 1344x1008
start_helper

# The unprivileged user sees only this folder: a copy of the program, its home and settings.
nobody=65534
chmod 755 "$work"
mkdir "$work/bin" "$work/home"
cp "$saver" "$work/bin/octascope-saver"
cp "$(dirname "$0")/lsan.supp" "$work/lsan.supp"
chmod 755 "$work/bin" "$work/bin/octascope-saver"
cat >"$work/home/.xscreensaver" <<EOF
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
mode: one
selected: 0
programs: $work/bin/octascope-saver --root
EOF
chown -R "$nobody:$nobody" "$work/home"
as_nobody() {
  setpriv --reuid=$nobody --regid=$nobody --clear-groups \
    env HOME="$work/home" DISPLAY="$DISPLAY" \
    LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0" "$@"
}

as_nobody test -x "$work/bin/octascope-saver" ||
  { fail "the unprivileged user cannot reach the temporary folder $work"; finish x; }

as_nobody xscreensaver -no-splash >"$work/daemon.log" 2>&1 &
daemon_pid=$!
started_pids+=("$daemon_pid")
daemon_up() { as_nobody xscreensaver-command -time >/dev/null 2>&1; }
poll 15 daemon_up || { cat "$work/daemon.log"; fail "the daemon did not come up"; finish x; }

hack_pid() { pgrep -u $nobody -f "^$work/bin/octascope-saver --root" | head -1; }
hack_running() { [ -n "$(hack_pid)" ]; }
# The show in the middle of the screen, where the middle of the picture sits: lit in many colours.
showing() { [ "$(x lit root 352 264 640 480)" -ge 400 ] && [ "$(x colours root 352 264 640 480)" -ge 8 ]; }

for round in 1 2; do
  as_nobody xscreensaver-command -activate >/dev/null 2>&1 || fail "round $round: -activate failed"
  if poll 15 hack_running; then
    poll 15 showing || fail "round $round: the screen does not show the show"
    [ "$(x lit root 0 0 1344 24)" -eq 0 ] || fail "round $round: the picture is not centred"
  else
    fail "round $round: activation did not start octascope-saver --root"
    cat "$work/daemon.log"
  fi
  pid=$(hack_pid)
  as_nobody xscreensaver-command -deactivate >/dev/null 2>&1 || fail "round $round: -deactivate failed"
  if [ -n "$pid" ]; then
    # The daemon's graphics process, the saver's parent, exits with the deactivation, so the saver
    # may end as a child of the system's first process, which collects it when it gets round to it.
    poll 5 ended "$pid" || fail "round $round: deactivation did not end the saver"
  fi
done
grep -i "octascope" "$work/daemon.log" | grep -iE "crash|signal|core" &&
  fail "the daemon reports the saver crashed"

finish "saver under xscreensaver"
