#!/bin/sh
# kestrova-cli --recursive on Windows: a folder and a file whose names the code page lacks are
# walked by their long names, in the order of their UTF-8 bytes, the file rewritten in place
# and named in UTF-8 on redirected standard output; a binary file is skipped with its note
# under -v; --files-from takes a list with CR LF line ends.
# Usage: tree_on_windows.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
export LC_ALL=C.UTF-8
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

printf 'colour\r\ncolor\r\n' >rules.n2n
mkdir -p tree/Łódź tree/.git
printf 'colour' >tree/Łódź/目标.txt
printf 'colour' >tree/a.txt
printf 'colour' >tree/.git/config
printf 'colour\0' >tree/image.bin
"$@" -v -i --recursive rules.n2n tree 2>errors >/dev/null
[ "$(cat tree/Łódź/目标.txt)" = color ] && [ "$(cat tree/a.txt)" = color ]
[ "$(cat tree/.git/config)" = colour ] && [ "$(cat tree/image.bin | tr -d '\0')" = colour ]
printf 'kestrova-cli: tree\\image.bin: The file holds a NUL byte near its start, as binary files do, so it is skipped.\r\n' >expected
grep -v 'The target is transformed' errors >noted || true
cmp expected noted

# The dry run names each file by the walk's path, the folder given and the names below it.
printf 'colour' >tree/Łódź/目标.txt
"$@" -n --recursive --exclude='*.bin' rules.n2n tree >listed
printf 'tree\\Łódź\\目标.txt: The target is transformed forwards with 1 exchanges.\n' >expected
grep -F 'Łódź' listed | cmp expected -

# A list written on Windows, with CR LF.
printf 'tree\\Łódź\\目标.txt\r\n\r\ntree\\a.txt\r\n' >list.txt
"$@" -n --files-from=list.txt rules.n2n >listed
printf '%s: The target is transformed forwards with %d exchanges.\n' \
    'tree\Łódź\目标.txt' 1 'tree\a.txt' 0 >expected
cmp expected listed
