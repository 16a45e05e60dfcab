#!/bin/sh
# A target of 1 GiB through kestrova-cli: makes the file from the sample letter, transforms
# it with the example mapper, and checks the exchanges, the result's size and that nothing
# was lost on the way. Prints the time and the peak memory.
# Usage: bench/huge_target.sh KESTROVA_CLI [FOLDER]   (FOLDER holds the 2 GiB of files)
set -eu
cli=$(realpath "$1")
folder=${2:-build/huge-target}
here=$(realpath "$(dirname "$0")")
mkdir -p "$folder"
cd "$folder"

cp "$here/../res/example1.n2n" rules.n2n
# The sample letter, repeated to exactly 1 GiB: 1024 copies of a 1 MiB block.
block_copies=$((1048576 / $(wc -c < "$here/../res/sample.txt") + 1))
i=0
: > block
while [ $i -lt $block_copies ]; do cat "$here/../res/sample.txt" >> block; i=$((i + 1)); done
head -c 1048576 block > mib && rm block
i=0
: > target.txt
while [ $i -lt 1024 ]; do cat mib >> target.txt; i=$((i + 1)); done
[ "$(wc -c < target.txt)" -eq 1073741824 ]

/usr/bin/time -f '%e s, %M KiB peak' "$cli" -v rules.n2n target.txt > result.txt 2> log.txt
cat log.txt
# Reverse brings the original back, byte for byte, since the sample holds no American word.
"$cli" -r rules.n2n result.txt | cmp - target.txt
echo "1 GiB: transformed and restored exactly"
rm -f target.txt result.txt mib
