#!/bin/sh
# Installs the build into a fresh folder and checks that it holds kestrova-cli, its manual
# page, the license and the HTML manual, each in its usual place and nothing else, and that
# the installed program runs.
# Usage: installation.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$PWD/installed
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

found=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./bin/kestrova-cli ./share/doc/Kestrova/LICENSE ./share/doc/Kestrova/manual.htm"
expected="$expected ./share/man/man1/kestrova-cli.1 "
if [ "$found" != "$expected" ]; then
    echo "FAIL: the installation holds $found" >&2
    exit 1
fi
"$prefix/bin/kestrova-cli" --version | grep -q '^kestrova-cli [0-9]'
