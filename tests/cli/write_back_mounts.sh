#!/bin/sh
# What kestrova-cli's -i does where the file system itself matters: a regular file on a tmpfs
# under /dev (a private one, standing in for /dev/shm) is replaced like any other, a disk that
# fills up during an overwrite in place stops it before a byte changes, and a link that
# another user left in a shared sticky folder is not followed into root's files. The mounts
# are made in a private mount namespace, so the machine's own /dev is never touched.
# Usage: write_back_mounts.sh FOLDER KESTROVA-CLI
# Needs root, for the mounts and for the other user; exits 77, which ctest counts as skipped,
# without it.
set -eu
folder=$1
cli=$(realpath "$2")
rm -rf "$folder"
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
cd "$folder"
if [ "$(id -u)" -ne 0 ] || ! unshare -m sh -c 'mount -t tmpfs kestrova-probe .' 2>/dev/null; then
    echo "skipped: the mounts need root and a mount namespace of their own"
    exit 77
fi
printf 'cat\ndog\n' >rules.n2n

fail() {
    echo "$*" >&2
    exit 1
}

# 3 MiB, six blocks of the pipeline, read while the result is written: a target written into
# where it lies would be cut short under its own reads.
unshare -m sh -eu -c '
    cli=$0
    mount -t tmpfs -o size=64m kestrova-test /dev/shm
    yes cat | head -n 786432 >/dev/shm/t.txt
    ln -s /dev/shm/t.txt link.txt
    "$cli" -v -i -b rules.n2n link.txt 2>log.txt
    printf "The target is transformed forwards with 786432 exchanges.\n" | cmp - log.txt
    yes dog | head -n 786432 | cmp - /dev/shm/t.txt
    yes cat | head -n 786432 | cmp - /dev/shm/t.txt~
    [ -L link.txt ]
    [ "$(ls /dev/shm)" = "$(printf "t.txt\nt.txt~")" ]
' "$cli" || fail "a regular file under /dev is not replaced whole"

# A target with a second link is overwritten in place. It grows from 1 MiB to 2 MiB on a disk
# of 3.5 MiB, which holds it and its new content but not the room that it grows by: the
# overwrite must fail before it begins.
mkdir small
unshare -m sh -eu -c '
    cli=$0
    mount -t tmpfs -o size=3584k kestrova-test small
    head -c 1048576 /dev/zero | tr "\0" a >small/t.txt
    ln small/t.txt small/link
    printf "a\nbb\n" >grow.n2n
    if "$cli" -i grow.n2n small/t.txt 2>log.txt; then exit 1; fi
    printf "%s\n" \
        "kestrova-cli: small/t.txt: After transformation, the target file failed to be opened. (No space left on device)" \
        "kestrova-cli: small/t.txt: The file is left unchanged." | cmp - log.txt
    head -c 1048576 /dev/zero | tr "\0" a | cmp - small/t.txt
    [ "$(ls small)" = "$(printf "link\nt.txt")" ]
' "$cli" || fail "a full disk leaves the target half overwritten"

# The system's protection of links in sticky world-writable folders applies only where the
# system follows the link itself.
# The other user must reach the shared folder, which a private folder on the way prevents.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
mkdir -m 1777 shared
if [ "$(cat /proc/sys/fs/protected_symlinks)" != 1 ] || ! as_nobody test -w shared; then
    echo "links in a shared folder: skipped, the system does not protect them or" \
        "the other user cannot reach the folder"
else
    mkdir -m 0700 private
    printf 'cat\n' >private/root.txt
    chmod 0600 private/root.txt
    as_nobody ln -s "$PWD/private/root.txt" shared/link
    as_nobody ln -s "$PWD/private/made.txt" shared/dangling
    if "$cli" -i rules.n2n shared/link 2>log.txt; then fail "-i followed the link"; fi
    printf 'kestrova-cli: shared/link: The target file failed to be opened. (Permission denied)\n' |
        cmp - log.txt
    [ "$(cat private/root.txt)" = cat ] || fail "-i rewrote root's file through the link"
    if "$cli" -o shared/dangling rules.n2n rules.n2n 2>/dev/null; then
        fail "-o followed the link"
    fi
    [ ! -e private/made.txt ] || fail "-o made a file through the link"
fi
echo "ok"
