# What the show's end-to-end tests share, sourced by them: the tool check (require_tools.sh), the
# user's own settings left out, and the libraries a sanitizer build of the show runs with
# preloaded.
source "$(dirname "${BASH_SOURCE[0]}")/require_tools.sh"

# The settings of whoever runs the tests stay out of them: no gentle variable, and a settings folder
# that does not exist.
unset OCTASCOPE_GENTLE
XDG_CONFIG_HOME=$(mktemp -u -d)
export XDG_CONFIG_HOME

# sanitizer_preload PROGRAM LIBRARY...: sets $preload for LD_PRELOAD, empty unless PROGRAM is a
# sanitizer build. Its leak report names each library a leak comes from, so that those of the
# system libraries can be suppressed by name; the libraries SDL unloads at exit would leave their
# frames nameless, so they are loaded from the start and stay. A LIBRARY with a slash is a path
# pattern (/usr/lib/*/dri/swrast_dri.so): each file it matches.
sanitizer_preload() {
  local program=$1 lib file
  shift
  preload=$(ldd "$program" | awk '/libasan/ {print $3}')
  [ -n "$preload" ] || return 0
  for lib in "$@"; do
    if [[ $lib == */* ]]; then
      for file in $lib; do [ -e "$file" ] && preload=$preload:$file; done
    else
      preload=$preload:$lib
    fi
  done
}

# The show with $preload in place, exec'd, so that the pid of a run in the background is the
# show's own.
run_show() {
  if [ -n "$preload" ]; then LD_PRELOAD=$preload exec "$show" "$@"; else exec "$show" "$@"; fi
}
