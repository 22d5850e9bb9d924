#!/usr/bin/env bash
# `cmake --install` of a build: both programs, their manual pages (compressed), their shell
# completions (exercised in bash and zsh), the desktop entry and its icon, the software-centre
# entry, the licences. Usage: install_test.sh BUILD_DIR
set -u
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }
for f in bin/octascope bin/octascope-render share/man/man6/octascope.6.gz \
         share/man/man1/octascope-render.1.gz share/applications/octascope.desktop \
         share/icons/hicolor/256x256/apps/octascope.png \
         share/metainfo/org.octascope.Octascope.metainfo.xml \
         share/bash-completion/completions/octascope-render \
         share/bash-completion/completions/octascope-saver \
         share/zsh/vendor-completions/_octascope-render \
         share/zsh/vendor-completions/_octascope-saver \
         share/doc/octascope/copyright share/doc/octascope/FONT-NOTICE.txt; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/octascope-render" ] && "$prefix/bin/octascope-render" --version >/dev/null \
  || fail "the installed octascope-render does not run"
grep -q '^Exec=octascope$' "$prefix/share/applications/octascope.desktop" \
  || fail "the desktop entry does not start the show"
grep -A2 -x '\[Desktop Action gentle\]' "$prefix/share/applications/octascope.desktop" \
  | grep -qx 'Exec=env OCTASCOPE_GENTLE=1 octascope' \
  || fail "the desktop entry's gentle action does not start the gentle show"

# The completions: options, pattern names after --pattern (as the renderer lists them), file and
# folder names after the options that take them. Each case: program, words typed, what completes.
mkdir "$prefix/files" "$prefix/files/folder"
: > "$prefix/files/film.png"
names=$("$prefix/bin/octascope-render" --list-patterns | cut -d' ' -f2 | tr '\n' ' ')
cases=(
  "octascope-render|--pat|--pattern"
  "octascope-render|--list-p|--list-patterns"
  "octascope-render|--pattern squ|square-spiral"
  "octascope-render|--pattern=diam|diamond-rings"
  "octascope-render|--png fi|film.png"
  "octascope-render|--gallery fo|folder"
  "octascope-saver|--win|--window-id"
  "octascope-saver|--de|--delay"
)
bash_complete() {  # program, words: what bash completes the last word to, one a line
  (cd "$prefix/files" && bash --norc --noprofile -c '
    source "$1"; shift
    read -ra COMP_WORDS <<< "$*"
    [[ $* == *" " ]] && COMP_WORDS+=("")
    # bash splits --option=value at the "=", as readline does.
    words=(); for w in "${COMP_WORDS[@]}"; do
      if [[ $w == --*=* ]]; then words+=("${w%%=*}" = "${w#*=}"); else words+=("$w"); fi
    done
    COMP_WORDS=("${words[@]}"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    "_${1//-/_}" 2>/dev/null; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/$1" "$@")
}
for c in "${cases[@]}"; do
  IFS='|' read -r program typed expected <<< "$c"
  [ "$(bash_complete "$program" "$typed")" = "$expected" ] ||
    fail "bash: $program $typed completes to '$(bash_complete "$program" "$typed" | tr '\n' ' ')'"
done
[ "$(bash_complete octascope-render --pattern '' | tr '\n' ' ')" = "$names" ] ||
  fail "bash: the pattern names are not the renderer's list"

if command -v zsh >/dev/null; then
  mkdir "$prefix/bin-path"
  ln -s "$prefix/bin/octascope-render" "$prefix/bin-path/"
  ln -s "$1/apps/octascope-saver/octascope-saver" "$prefix/bin-path/" 2>/dev/null
  # An interactive zsh on a pseudo-terminal of its own, given the words and a tab.
  zsh_complete() {  # words: the line as zsh completes it
    (cd "$prefix/files" && zsh -f -c '
      zmodload zsh/zpty
      zpty z env -i HOME="$PWD" TERM=dumb PATH="$2:/usr/bin:/bin" zsh -f -i
      zpty -w z "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; PS1=\"%% \"; unset zle_bracketed_paste; print READY"
      zpty -w -n z "$3"$'"'"'\t'"'"'
      # Read until the line has been quiet for half a second after the tab, or three seconds.
      out= chunk= quiet=0
      for i in {1..60}; do
        sleep 0.05
        if zpty -r -t z chunk; then
          out+=$chunk quiet=0
          while zpty -r -t z chunk; do out+=$chunk; done
        elif [[ $out == *READY*"$3"* ]] && (( ++quiet >= 10 )); then
          break
        fi
      done
      zpty -d z
      out=${out//$'"'"'\r'"'"'/}
      print -r -- "${out##*% }"' \
      _ "$prefix/share/zsh/vendor-completions" "$prefix/bin-path" "$*")
  }
  for c in "${cases[@]}"; do
    IFS='|' read -r program typed expected <<< "$c"
    got=$(zsh_complete "$program $typed")
    case $got in
      "$program ${typed% *} $expected"*|"$program ${typed%%=*}=$expected"*|"$program $expected"*) ;;
      *) fail "zsh: $program $typed completes to '$got'" ;;
    esac
  done
elif [ "${CI:-}" = true ]; then
  fail "zsh is not installed (scripts/install-deps --tests)"
else
  echo "note: zsh is not installed; its completions are not exercised"
fi
exit $status
