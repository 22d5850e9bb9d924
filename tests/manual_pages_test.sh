#!/usr/bin/env bash
# The manual pages say the fit as docs/fidelity.md and src/picture/fit.h state it, and name each other
# under SEE ALSO. Usage: manual_pages_test.sh SOURCE_DIR
set -u
root=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A file's words on one line: roff's dashes and escaped spaces as plain ones, comments left out,
# lines and runs of spaces joined, so that a phrase broken over two lines is found.
words() { sed -e '/^\.\\"/d' -e 's/\\-/-/g' -e 's/\\ / /g' "$1" | tr '\n' ' ' | tr -s ' '; }

# The fit rule's words: a whole factor where it fills 85 %, else a scale by area in linear light.
fit_words=("whole factor" "at least 85 %" "by area" "linear light")
pages=(octascope.6.in octascope-saver.6.in)
for phrase in "${fit_words[@]}"; do
  words "$root/docs/fidelity.md" | grep -qF "$phrase" ||
    fail "docs/fidelity.md no longer says '$phrase': say the fit anew in the manual pages and here"
  for page in "${pages[@]}"; do
    words "$root/data/$page" | grep -qF "$phrase" || fail "$page does not say '$phrase'"
  done
done
words "$root/src/picture/fit.h" | grep -qF "at least 85 %" || fail "src/picture/fit.h no longer says 85 %"
for page in "${pages[@]}"; do
  words "$root/data/$page" | grep -qiE "enlarged by the largest whole factor that fits" &&
    fail "$page still says the picture is only ever enlarged by a whole factor"
done

# The settings file where the gentle presentation is kept, named where a reader looks for it.
for page in "${pages[@]}"; do
  words "$root/data/$page" | grep -qF '$XDG_CONFIG_HOME/octascope/octascope.conf' ||
    fail "$page does not name the settings file"
done
sed -n '/^\*\*Photosensitivity\.\*\*/,/^$/p' "$root/README.md" | grep -qF '~/.config/octascope/octascope.conf' ||
  fail "README.md's photosensitivity paragraph does not name the settings file"

# SEE ALSO: each page names the other two.
see_also() { sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$root/data/$1" | words /dev/stdin; }
for page in octascope.6.in octascope-saver.6.in octascope-render.1.in; do
  for other in "octascope (6)" "octascope-saver (6)" "octascope-render (1)"; do
    [ "${other%% *}" = "${page%%.[16].in}" ] && continue
    see_also "$page" | grep -qF ".BR $other" || fail "$page: SEE ALSO lacks $other"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "manual pages: all checks passed"
