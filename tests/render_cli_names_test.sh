#!/usr/bin/env bash
# octascope-render's names: the pattern table's names, and the file names of outputs refused
# before any frame, each message naming its file once; ffmpeg's name for the temporary video.
# Usage: render_cli_names_test.sh RENDERER
source "$(dirname "$0")/render_cli_common.sh"

# Patterns by name: the list is the table's rows in order, and a name runs its row.
"$render" --list-patterns > "$work/patterns" || fail "--list-patterns"
[ "$(wc -l < "$work/patterns")" = 19 ] && [ "$(cut -d' ' -f1 "$work/patterns" | tr '\n' ' ')" = \
    "$(seq -s ' ' 0 18) " ] && ! grep -vEq '^[0-9]+ [a-z]+(-[a-z]+)*$' "$work/patterns" \
    || fail "--list-patterns: $(head -3 "$work/patterns")"
grep -qx '16 square-spiral' "$work/patterns" || fail "row 16 is square-spiral"
while read -r row name; do
    cmp -s <("$render" --seed 2 --frames 3000 --pattern "$row" --screen -) \
        <("$render" --seed 2 --frames 3000 --pattern="$name" --screen -) || fail "--pattern $name"
done < "$work/patterns"


# Two names of one file: a link to another output.
mkdir "$work/real"
: > "$work/real/target.dac"
ln -s real/target.dac "$work/link.dac"

# Names refused in the first check, before any frame: each message names the file once.
early() {  # what, the name the message gives, render arguments
    local what=$1 name=$2; shift 2
    timeout -s KILL 20 "$render" --seed 1 --frames 1000000000000 "$@" > /dev/null 2> "$work/err"
    local status=$?
    [ $status = 2 ] || fail "$what: status $status"
    [ "$(wc -l < "$work/err")" = 1 ] || fail "$what: one line on stderr"
    [ "$(grep -oF -- "$name" "$work/err" | wc -l)" = 1 ] || fail "$what: says '$(cat "$work/err")'"
    partials && fail "$what: a temporary file is left"
}
mkdir "$work/d"
early "a folder as --png" "$work/d" --png "$work/d"
early "a folder as --video" "$work/d.gif" --video "$work/d.gif/"
mkdir "$work/d.gif"
early "a folder named as a video" "$work/d.gif" --video "$work/d.gif"
early "a trailing slash" "$work/x.png/" --png "$work/x.png/"
early "a video in a missing folder" "$work/no/x.gif" --video "$work/no/x.gif"
early "--png and --video one file" "$work/v.gif" --png "$work/v.gif" --video "$work/v.gif"
early "--png and --screen one file" "$work/s" --png "$work/s" --screen "$work/s"
early "one file spelt two ways" "$work/d/../s" --dac "$work/s" --palette "$work/d/../s"
early "one file through a link" "$work/link.dac" --dac "$work/real/target.dac" \
    --palette "$work/link.dac"
early "two outputs to -" "'-'" --dac - --palette -
early "- and standard output by name" "/proc/self/fd/1" --dac - --palette /proc/self/fd/1
early "--trace and - together" "'-'" --trace --png -
early "--trace and standard output by name" "/proc/self/fd/1" --trace --dac /proc/self/fd/1
early "an MP4 cannot stream" "/proc/self/fd/1" --video /proc/self/fd/1.mp4
[ -e "$work/s" ] || [ -e "$work/v.gif" ] && fail "a refused run made a file"


fake_ffmpeg reader 'for a; do echo "$a"; done > "'"$work"'/fake-reader.args"; cat > /dev/null'
# ffmpeg gets the temporary file as a file: URL on an absolute name, whatever the name.
(cd "$work" && PATH="$work/fake-reader:$PATH" "$render" --seed 1 --frames 0 --video pipe:1.gif) \
    2> "$work/err"
last=$(tail -1 "$work/fake-reader.args")
case $last in "file:$work/pipe:1.gif.partial-"*) ;; *) fail "ffmpeg's output name: $last" ;; esac


finish render_cli_names
