#!/bin/sh
# GNU parallel cuts its input after line ends and runs kestrova-cli on each part at once;
# since no search line holds a line end, the parts' results in order (-k) are the result of
# one run over the whole input, in both directions.
# Usage: parallel_pipe.sh KESTROVA_CLI
set -eu
cli=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'colour\ncolor\ncentre\ncenter\ngrey\ngray\n' >rules.n2n
# About 26 MB, dense with matches, with CR LF and LF line ends and a last line without one.
awk 'BEGIN {
    for (i = 0; i < 400000; i++) {
        printf "%d: the colour of the centre, grey and colourful, a gray center%s", i,
            i % 3 ? "\n" : "\r\n"
    }
    printf "the last colour"
}' >input.txt

for direction in "" -r; do
    "$cli" $direction rules.n2n <input.txt >one-run.txt
    parallel --will-cite --pipe -k --block 1M -j 4 "$cli" $direction rules.n2n \
        <input.txt >parallel.txt
    cmp one-run.txt parallel.txt
    # The run changed something, so the comparison means something.
    if cmp -s input.txt one-run.txt; then exit 1; fi
done
