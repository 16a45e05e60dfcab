#!/bin/sh
# Installs the build into a fresh folder and checks that it holds kestrova-cli, its manual
# page, its bash completion, the license and the HTML manual, each in its usual place and
# nothing else; that the installed program runs; and that bash-completion, with the program
# found on PATH, loads the installed completion, which completes the program's options.
# Usage: installation.sh CMAKE BUILD_DIR COMPLETION_DIR
set -eu
cmake=$1
build=$2
completion_dir=$3
prefix=$PWD/installed
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

found=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./bin/kestrova-cli ./$completion_dir/kestrova-cli ./share/doc/Kestrova/LICENSE"
expected="$expected ./share/doc/Kestrova/manual.htm ./share/man/man1/kestrova-cli.1 "
if [ "$found" != "$expected" ]; then
    echo "FAIL: the installation holds $found" >&2
    exit 1
fi
"$prefix/bin/kestrova-cli" --version | grep -q '^kestrova-cli [0-9]'

# bash-completion's loader, as an interactive bash calls it at the first Tab after
# kestrova-cli; with no folder of the user's or of the machine's to find it in.
loader=/usr/share/bash-completion/bash_completion
if [ ! -r "$loader" ]; then
    echo "FAIL: $loader is missing; scripts/setup installs it (bash-completion)" >&2
    exit 1
fi
replies=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share" \
    BASH_COMPLETION_USER_DIR="$prefix/nothing" bash -c '
    . "$0"
    _completion_loader kestrova-cli
    [ "$(complete -p kestrova-cli)" = "complete -F _kestrova_cli kestrova-cli" ] || exit 1
    COMP_WORDS=(kestrova-cli --rev)
    COMP_CWORD=1
    _kestrova_cli kestrova-cli --rev kestrova-cli
    echo "${COMPREPLY[*]}"' "$loader")
if [ "$replies" != "--reverse --reversible" ]; then
    echo "FAIL: the installed completion, loaded by bash-completion, gives '$replies'" >&2
    exit 1
fi
