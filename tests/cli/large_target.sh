#!/bin/sh
# A target of 768 MiB through kestrova-cli, forwards into a file and back again. The target
# and its result need about 1.6 GB at once, more than the 2 GB address space of a 32-bit
# program leaves free, so this shows that the program may use the 4 GB that 64-bit Windows
# gives a large-address-aware one. Wine does the same (2 GB without the flag, of which about
# 1.5 GB can be had; nearly 4 GB with it). About 15 s and 1.6 GB of disk, freed at the end.
# Usage: large_target.sh FOLDER COMMAND...   (kestrova-cli, with whatever runs it before it)
# Exits 77, which ctest counts as skipped, where the disk has no room for it.
set -eu
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# Without the room for the files the test says nothing about the program: it is skipped.
if [ "$(df -Pk . | awk 'NR == 2 { print $4 }')" -lt 2000000 ]; then
    echo "skipped: less than 2 GB free beside the build"
    exit 77
fi

printf 'colour\r\ncolor\r\n' >rules.n2n
# Sixteen bytes with one exchange, doubled to 256 MiB and taken three times.
printf 'the colour, red\n' >target.txt
i=0
while [ $i -lt 24 ]; do
    cat target.txt target.txt >twice && mv twice target.txt
    i=$((i + 1))
done
cat target.txt target.txt target.txt >twice && mv twice target.txt
[ "$(wc -c <target.txt)" -eq 805306368 ]

"$@" -v -o result.txt rules.n2n target.txt 2>log.txt
printf 'The target is transformed forwards with 50331648 exchanges.\r\n' | cmp - log.txt
[ "$(wc -c <result.txt)" -eq $((805306368 - 50331648)) ]
"$@" -r rules.n2n result.txt | cmp - target.txt
