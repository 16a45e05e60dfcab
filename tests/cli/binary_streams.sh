#!/bin/sh
# Feeds kestrova-cli a target with CR LF, a lone LF and a Ctrl-Z on standard input and checks
# that standard output holds exactly the transformed bytes: a stream in text mode would stop
# reading at the Ctrl-Z and write the lone LF as CR LF. Then names two files with a wildcard,
# which the program expands itself, as the command prompt leaves that to it.
# Usage: binary_streams.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
printf 'cat\r\ndog\r\n' >rules.n2n
printf 'cat\r\nline\n\032cat\r\n' >target
printf 'dog\r\nline\n\032dog\r\n' >expected
"$@" rules.n2n <target >result
cmp expected result

printf 'cat' >one.txt
printf 'a cat' >two.txt
"$@" -i rules.n2n '*.txt'
[ "$(cat one.txt)" = dog ] && [ "$(cat two.txt)" = 'a dog' ]
