#!/bin/sh
# On Windows "/?" asks kestrova-cli for its help, as it asks the system's own commands, and
# after "--" it is an operand again: here a mapper that cannot be opened.
# Usage: help_on_windows.sh COMMAND...   (kestrova-cli, with whatever runs it before it)
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
"$@" --help >help
"$@" '/?' >asked
cmp help asked

status=0
"$@" -- '/?' >output 2>/dev/null || status=$?
[ "$status" = 1 ] && [ ! -s output ]
