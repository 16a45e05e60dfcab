#!/bin/sh
# kestrova-cli --reversible on Windows: a result of many blocks that turns back reaches
# standard output whole through its scratch file, one that does not reaches it not at all and
# leaves a file of -i as it was, and no scratch file stays behind in the temporary folder
# (Wine's, in the prefix that the command names).
# Usage: reversible_on_windows.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
. "$(dirname "$0")/wine_scratch_files.sh"
before=$(scratchFiles)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'colour\r\ncolor\r\n' >rules.n2n
awk 'BEGIN { for (k = 0; k < 200000; ++k) printf "a colour in a line of text\r\n" }' >target
awk 'BEGIN { for (k = 0; k < 200000; ++k) printf "a color in a line of text\r\n" }' >expected
"$@" --reversible rules.n2n <target >result
cmp expected result

printf 'the color\r\n' >>target
status=0
"$@" --reversible rules.n2n <target >result 2>errors || status=$?
[ "$status" = 1 ] && [ ! -s result ]
grep -q 'kestrova-cli: -: The target would not come back from its result at line 200001, column 9' errors

cp target kept
status=0
"$@" -i --reversible rules.n2n target 2>/dev/null || status=$?
[ "$status" = 1 ]
cmp kept target
[ "$(scratchFiles)" = "$before" ]
