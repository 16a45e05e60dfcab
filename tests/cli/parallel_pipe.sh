#!/bin/sh
# GNU parallel cuts its input after line ends and runs kestrova-cli on each part at once;
# since no search line holds a line end, the parts' results in order (-k) are the result of
# one run over the whole input, in both directions. Each way of cutting that the manual
# shows is run as it stands there, with kestrova-cli found on PATH: --pipe, which passes
# standard input through parallel, and --pipe-part, which has each job read its own part of
# the file (with parts of a set size, and one part for each job).
# Usage: parallel_pipe.sh KESTROVA_CLI
set -eu
cli=$(realpath "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
PATH=$(dirname "$cli"):$PATH
printf 'colour\ncolor\ncentre\ncenter\ngrey\ngray\n' >rules.n2n
# About 26 MB, dense with matches, with CR LF and LF line ends and a last line without one.
awk 'BEGIN {
    for (i = 0; i < 400000; i++) {
        printf "%d: the colour of the centre, grey and colourful, a gray center%s", i,
            i % 3 ? "\n" : "\r\n"
    }
    printf "the last colour"
}' >big.txt

for direction in "" -r; do
    kestrova-cli $direction rules.n2n <big.txt >one-run.txt
    # The run changed something, so the comparisons mean something.
    if cmp -s big.txt one-run.txt; then exit 1; fi
    parallel --will-cite --pipe -k --block 1M -j 4 kestrova-cli $direction rules.n2n \
        <big.txt >out.txt
    cmp one-run.txt out.txt
    for block in 1M 16M -1; do
        parallel --will-cite --pipe-part -a big.txt --block $block -k \
            kestrova-cli $direction rules.n2n >out.txt
        cmp one-run.txt out.txt
    done
done
