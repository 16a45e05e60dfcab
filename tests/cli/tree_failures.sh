#!/bin/sh
# kestrova-cli --recursive where a part of the tree cannot be taken: a folder that may not be
# read and a name whose path is too long to reach are reported, make the exit status 1, and
# the rest of the tree is still done. Run by root, the program runs as nobody, for whom a
# folder's mode counts; the scratch folder is made for it to reach.
# Usage: tree_failures.sh FOLDER KESTROVA-CLI
set -eu
folder=$1
cli=$2
rm -rf "$folder"
mkdir -p "$folder"
trap 'chmod -R u+rwx "$folder" 2>/dev/null; rm -rf "$folder"' EXIT
cd "$folder"
chmod 0755 .
run() { "$cli" "$@"; }
if [ "$(id -u)" = 0 ]; then
    run() { setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" "$@"; }
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x .; then
        echo "the other user cannot reach $folder" >&2
        exit 77
    fi
fi
fail() {
    echo "tree_failures: $1" >&2
    exit 1
}

printf 'cat\ndog\n' >rules.n2n
mkdir -p tree/closed tree/open
printf 'cat\n' >tree/closed/c.txt
printf 'cat\n' >tree/open/o.txt
printf 'cat\n' >tree/z.txt
chmod 0000 tree/closed
chmod -R a+rwX tree
chmod 0000 tree/closed

# A path longer than any the program keeps, 4096 bytes, made a folder at a time; only the
# file's name takes it past the limit.
long=$(printf '%0200d' 0)
farName=$(printf '%0100d.txt' 0)
deep=tree/deep
mkdir -p "$deep"
(
    cd "$deep"
    for level in $(seq 20); do
        mkdir "$long"
        cd -P "$long"
    done
    printf 'cat\n' >"$farName"
)
chmod -R a+rwX tree/deep

status=0
run -iv --recursive rules.n2n tree 2>errors || status=$?
[ "$status" = 1 ] || fail "the exit status is $status, not 1"
far=$deep
for level in $(seq 20); do far=$far/$long; done
{
    printf 'kestrova-cli: tree/closed: The folder failed to be read, so the files in it are skipped. (Permission denied)\n'
    printf 'kestrova-cli: %s/%s: The name cannot be reached, so it is skipped. (File name too long)\n' "$far" "$farName"
    printf 'tree/open/o.txt: The target is transformed forwards with 1 exchanges.\n'
    printf 'tree/z.txt: The target is transformed forwards with 1 exchanges.\n'
} | cmp - errors || fail "the reports differ: $(cat errors)"
[ "$(cat tree/open/o.txt)" = dog ] && [ "$(cat tree/z.txt)" = dog ] || fail "the rest was not done"
chmod 0755 tree/closed
[ "$(cat tree/closed/c.txt)" = cat ] || fail "a file of the closed folder was rewritten"
