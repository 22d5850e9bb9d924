# require_tools TOOL...: what the system tests share to check their tools, sourced by them. A
# missing tool skips the test on a workstation, but fails it in CI, where the test run installs
# everything.
python=python3
require_tools() {
  local tool
  for tool in "$@"; do
    if [ "$tool" = python3-xlib ]; then
      # Debian's python3 has the module even where another python3 comes first on PATH.
      for python in python3 /usr/bin/python3; do
        "$python" -c 'import Xlib' 2>/dev/null && continue 2
      done
    elif command -v "$tool" >/dev/null; then
      continue
    fi
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed"
      exit 1
    fi
    echo "SKIP: $tool is not installed"
    exit 77
  done
}
