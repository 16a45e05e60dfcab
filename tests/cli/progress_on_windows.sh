#!/bin/sh
# kestrova-cli's progress line on Windows: never in a file or a pipe that standard error is
# redirected to, even with --progress, and drawn on a console, found by GetConsoleMode.
# Wine gives a program a console where its standard error is a Unix terminal, and draws what
# the program writes there with the terminal's own sequences (erase-line for trailing spaces,
# cursor moves), not as the bytes written; so the console run checks only that the line's
# text reaches the terminal, here a pseudo-terminal that script(1) makes.
# Usage: progress_on_windows.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'cat\ndog\n' >rules.n2n
awk 'BEGIN { for (k = 0; k < 400000; ++k) printf "cat concat\n" }' >big.txt
printf 'The target is transformed forwards with 800000 exchanges.\r\n' >expected

"$@" --progress -v -o out.txt rules.n2n big.txt 2>errors
cmp expected errors
"$@" --progress -v -o out.txt rules.n2n big.txt 2>&1 >/dev/null | cat >errors
cmp expected errors

# script runs the command line through a shell: each word is quoted for it.
command=""
for word in "$@" --progress -v -o out.txt rules.n2n big.txt; do
    command="$command '$word'"
done
timeout 120 script -qfec "$command" /dev/null >terminal
grep -q '0 B of 4\.2 MiB, 0%' terminal
grep -q 'The target is transformed forwards with 800000 exchanges\.' terminal
