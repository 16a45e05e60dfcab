#!/bin/sh
# kestrova-cli on Windows takes every file name whole, whatever the code page holds: from the
# wide command line, through its own wildcards, which match long names only, to its messages,
# whose names are UTF-8 when standard error or output is redirected and wide characters on a
# console.
# Wine's ANSI code page follows the Unix locale: C.UTF-8 gives code page 1252, in which the C
# runtime's arguments turned Łódź.txt into Lódz.txt, and Unix file names in UTF-8, as this
# script writes them.
# Usage: file_names_on_windows.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
export LC_ALL=C.UTF-8
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# A name that the code page lacks, beside the look-alike that best fit would make of it.
printf 'colour\r\ncolor\r\n' >café.n2n
printf colour >Łódź.txt
printf colour >Lódz.txt
"$@" -v -i café.n2n Łódź.txt 2>/dev/null
[ "$(cat Łódź.txt)" = color ] && [ "$(cat Lódz.txt)" = colour ]

# A mapper and a target without a letter of the code page, forwards and back.
cp café.n2n правила.n2n
printf 'a colour' >目标.txt
"$@" -i правила.n2n 目标.txt
[ "$(cat 目标.txt)" = 'a color' ]
"$@" -r -i правила.n2n 目标.txt
[ "$(cat 目标.txt)" = 'a colour' ]

# A message names the file in UTF-8 on redirected standard error, where the C runtime adds
# the CR of each line end.
rm 目标.txt
status=0
"$@" правила.n2n 目标.txt 2>errors || status=$?
printf 'kestrova-cli: 目标.txt: The target file failed to be opened. (No such file or directory)\r\n' >expected
[ "$status" = 1 ] && cmp expected errors

# "*.txt" takes the .txt files, in the order of their names whatever their case, and no
# backup beside them, which its short name would match: on Windows a drive may keep
# NOTES~1.TXT for notes.txt~, and Wine makes up such names for every long one and matches
# patterns against them too. The dry run lists them on redirected standard output, in UTF-8.
mkdir patterns
cd patterns
for name in notes.txt notes.txt~ B.txt a.txt Łódź.txt; do printf colour >"$name"; done
"$@" -n ../café.n2n '*.txt' >listed
for name in a.txt B.txt notes.txt Łódź.txt; do
    printf '%s: The target is transformed forwards with 1 exchanges.\n' "$name"
done >expected
cmp expected listed
cd ..

# On a console, here Wine's console on a Unix terminal, the name goes out as wide characters,
# which Wine writes to the terminal in UTF-8, where Windows's console draws them itself; the
# UTF-8 bytes written as they are would be read in the console's code page, 目 as "ç›®", on
# both. Wine draws the screen with escape sequences, some of them in place of spaces, so only
# the rest is compared.
if ! command -v script >/dev/null; then
    echo "no script(1) to give the program a terminal" >&2
    exit 77
fi
command=
for argument in "$@"; do command="$command '$argument'"; done
script -qec "$command правила.n2n 目标.txt" /dev/null >screen || true
sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' screen | tr -d ' \r\n' >shown
grep -F 'kestrova-cli:目标.txt:Thetargetfilefailedtobeopened.' shown >/dev/null
