#!/bin/sh
# kestrova-cli --diff on Windows: the diffs of a long CR LF target of many blocks and of a
# target in a subfolder, which patch -p0 turns into what -i writes, byte for byte; -i --diff
# shows the same diffs; and the scratch files of the result and of the diff are gone from the
# temporary folder (Wine's, in the prefix that the command names) once the run is over.
# Usage: diff_on_windows.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
. "$(dirname "$0")/wine_scratch_files.sh"
before=$(scratchFiles)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir original
printf 'colour\r\ncolor\r\n' >original/rules.n2n
awk 'BEGIN { for (k = 0; k < 200000; ++k) printf "line %d%s\r\n", k, k % 5000 == 7 ? " colour" : "" }' \
    >original/long.txt
mkdir original/sub
printf 'no change\r\nthe colour' >original/sub/last.txt
printf 'nothing to do\r\n' >original/same.txt

cp -R original previewed
(cd previewed && "$@" --diff rules.n2n long.txt sub/last.txt same.txt) >diff.patch
diff -r original previewed
grep -q '^--- sub/last.txt$' diff.patch
if grep -q 'same.txt' diff.patch; then exit 1; fi

cp -R original rewritten
(cd rewritten && "$@" -i --diff rules.n2n long.txt sub/last.txt same.txt) >shown.patch
cmp diff.patch shown.patch

cp -R original patched
(cd patched && patch -p0 --batch --quiet) <diff.patch
diff -r rewritten patched
[ "$(scratchFiles)" = "$before" ]
