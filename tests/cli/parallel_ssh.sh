#!/bin/sh
# The many-machines recipes of the manual, run as written against a real sshd: GNU parallel
# logs in over ssh, sends the mapper with --basefile, the targets with --transfer, brings
# their results back with --return and removes both with --cleanup; and cuts standard input
# into parts for kestrova-cli on the other end (--pipe -k). Every result is byte for byte
# that of one local run.
#
# The sshd is the test's own: it listens on a free port of 127.0.0.1, with a host key, a
# client key and a configuration in the test's folder, so that the machine's /etc/ssh and
# ~/.ssh are never read or written. Its SetEnv puts the built kestrova-cli's folder on the
# PATH of the commands it runs, as an administrator's sshd_config may; the local PATH does
# not hold it, so a result can only have come through ssh. Run as root, sshd needs its
# privilege separation folder /run/sshd, which it is given on a tmpfs of its own in a private
# mount namespace, so that the machine's /run is never touched.
# Usage: parallel_ssh.sh KESTROVA_CLI
set -eu
cli=$(realpath "$1")
sshd=/usr/sbin/sshd

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# scripts/setup installs all of these, so a missing one is a fault of the machine, not a
# reason to pass.
[ -x "$sshd" ] || fail "$sshd is missing; scripts/setup installs it (openssh-server)"
for tool in ssh ssh-keygen rsync parallel; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup installs it"
done

folder=$(mktemp -d)
sshd_pid=
stop() {
    status=$?
    if [ "$status" -ne 0 ] && [ -s "$folder/sshd.log" ]; then
        echo "sshd's log:" >&2
        cat "$folder/sshd.log" >&2
    fi
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap stop EXIT
trap 'exit 1' INT TERM
cd "$folder"

ssh-keygen -q -t ed25519 -N '' -C kestrova-test-host -f host_key
ssh-keygen -q -t ed25519 -N '' -C kestrova-test-user -f user_key
cp user_key.pub authorized_keys
port=$(/usr/bin/python3 -c 'import socket
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1])')
cat >sshd_config <<EOF
ListenAddress 127.0.0.1:$port
HostKey $folder/host_key
AuthorizedKeysFile $folder/authorized_keys
PidFile none
# The keys lie in a folder under /tmp, which every user may write into.
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv PATH=$(dirname "$cli"):/usr/local/bin:/usr/bin:/bin
EOF
printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 host_key.pub)" >known_hosts

if [ "$(id -u)" -eq 0 ]; then
    unshare -m --propagation private sh -c '
        mount -t tmpfs -o mode=755 kestrova-sshd /run && mkdir -m 755 /run/sshd &&
        exec "$0" -D -e -f "$1"' "$sshd" "$folder/sshd_config" 2>sshd.log &
else
    "$sshd" -D -e -f "$folder/sshd_config" 2>sshd.log &
fi
sshd_pid=$!
# Ready once it says so; a few seconds at most.
tries=0
until grep -q "^Server listening on 127.0.0.1 port $port" sshd.log; do
    if ! kill -0 "$sshd_pid" 2>/dev/null || [ "$tries" -ge 100 ]; then
        fail "sshd did not start"
    fi
    tries=$((tries + 1))
    sleep 0.1
done

login="ssh -F /dev/null -p $port -i $folder/user_key -o IdentitiesOnly=yes -o BatchMode=yes"
login="$login -o UserKnownHostsFile=$folder/known_hosts -o StrictHostKeyChecking=yes"
login="$login $(id -un)@127.0.0.1"
[ "$($login kestrova-cli --version </dev/null | head -n 1 | cut -d' ' -f1)" = kestrova-cli ] ||
    fail "kestrova-cli is not on the PATH of a command over ssh"
command -v kestrova-cli >/dev/null && fail "kestrova-cli is on the local PATH too"

# The login is this machine's own user, so the remote working folder would be this user's
# home: --wd keeps it in the test's folder, and HOME the local parallel's files.
remote=$folder/remote
export HOME="$folder/home"
mkdir "$HOME"

printf 'colour\ncolor\ncentre\ncenter\ngrey\ngray\n' >rules.n2n
printf 'the colour of the centre\r\ngrey\n' >one.txt
printf 'a grey colour without a line end' >'two words.txt'
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "%d: colourful centre, grey\n", i }' >three.txt

# The files recipe: each target travels there and its result back, as target.out.
# rsync 3.2.4 and later quote a name themselves, and parallel quotes it too, so that a
# returned name with a space is not found; RSYNC_OLD_ARGS leaves the quoting to parallel.
RSYNC_OLD_ARGS=1 parallel --will-cite -j 2 --sshlogin "$login" --wd "$remote" \
    --basefile rules.n2n --transfer --return {}.out --cleanup \
    kestrova-cli -o {}.out rules.n2n {} ::: one.txt 'two words.txt' three.txt
for target in one.txt 'two words.txt' three.txt; do
    "$cli" rules.n2n "$target" >expected.txt
    cmp expected.txt "$target.out" || fail "$target.out differs from a local run"
    cmp -s "$target" expected.txt && fail "the run over $target changed nothing"
done
[ ! -e "$remote" ] || fail "--cleanup left $(ls -A "$remote") on the remote machine"

# The recipes that cut one text into parts, from standard input (--pipe) and from a file
# (--pipe-part): parts of 128 kB, a CR LF and a last line without a line end.
awk 'BEGIN {
    for (i = 0; i < 20000; i++) printf "%d: grey colour, gray color%s", i, i % 3 ? "\n" : "\r\n"
    printf "the last centre"
}' >big.txt
over_ssh() {
    parallel --will-cite -j 2 --sshlogin "$login" --wd "$remote" --basefile rules.n2n \
        --cleanup "$@"
}
for direction in "" -r; do
    "$cli" $direction rules.n2n <big.txt >expected.txt
    cmp -s big.txt expected.txt && fail "the run over big.txt changed nothing"
    over_ssh --pipe -k --block 128k kestrova-cli $direction rules.n2n <big.txt >parts.txt
    cmp expected.txt parts.txt || fail "--pipe over ssh differs (${direction:-forward})"
    over_ssh --pipe-part -a big.txt -k --block 128k kestrova-cli $direction rules.n2n >parts.txt
    cmp expected.txt parts.txt || fail "--pipe-part over ssh differs (${direction:-forward})"
done
exit 0
