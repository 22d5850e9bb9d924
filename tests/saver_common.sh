# What the saver's end-to-end tests share, sourced by them: the tool check (require_tools.sh), a
# virtual X server on a display it chooses free, the window helper, waiting for a process to end,
# the failure count, and the user's own settings left out.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$(dirname "${BASH_SOURCE[0]}")/require_tools.sh"

work=$(mktemp -d)
# The settings of whoever runs the tests stay out of them: no gentle variable, and a settings folder
# that does not exist.
unset OCTASCOPE_GENTLE
export XDG_CONFIG_HOME=$work/config
xvfb_pid=
helper_pid=
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb with a screen of the given size (and depth, 24 unless given) on a display it chooses
# free itself; sets DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x${2:-24}" -noreset -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # The server writes its display's number once it takes clients.
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$work/display" ]; then
    echo "FAIL: Xvfb did not start: $(tail -c 300 "$work/xvfb.log")"
    exit 1
  fi
  export DISPLAY=:$(tr -d '\n' <"$work/display")
}

# The window helper as a coprocess; `x COMMAND...` sends it one command and prints the answer.
start_helper() {
  coproc HELPER { "$python" "$(dirname "${BASH_SOURCE[0]}")/saver_xwindow.py"; }
  helper_pid=$HELPER_PID
}
x() {
  local answer
  echo "$*" >&"${HELPER[1]}"
  read -r answer <&"${HELPER[0]}"
  echo "$answer"
}

# Waits up to $1 seconds for the command after it to succeed.
poll() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000)); shift
  while [ "$(date +%s%N)" -lt "$deadline" ]; do "$@" && return 0; sleep 0.1; done
  return 1
}

# Process $1 has ended: it is gone, or dead and not yet collected by its parent (a daemon's hack
# whose parent has gone waits for the system's first process to collect it, which can take seconds).
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}

# Waits up to $2 seconds (fractions allowed) for process $1 to end; its status is then in $status.
ended_within() {
  local deadline
  deadline=$(($(date +%s%N) + $(awk -v s="$2" 'BEGIN { printf "%.0f", s * 1e9 }')))
  while kill -0 "$1" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
  wait "$1"; status=$?
  return 0
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}
