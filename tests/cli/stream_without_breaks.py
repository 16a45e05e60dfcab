"""A target without a byte after which a block may end, through kestrova-cli: 2 GiB on its
standard streams and 64 MiB from a file into a file. The results are whole and right, and
the peak memory of the program, as the system counts it for the finished child (getrusage by
wait4), stays within LIMIT_MIB whatever the target's size: the blocks are cut at any byte.

The mapper turns "abc" into "1" and "bcd" into "2", and the target is "abcd" over and over,
so every byte is in a search line and the result is "1d" over and over. A block that begins
one byte into a period starts with "bcd", a match that the whole run never makes, so its
exchange is joined again; the others join where their steps meet.

Usage: /usr/bin/python3 stream_without_breaks.py KESTROVA_CLI FOLDER LIMIT_MIB
"""

import os
import shutil
import subprocess
import sys
import threading

PERIOD = b"abcd"
RESULT_PERIOD = b"1d"
CHUNK = 1 << 20  # a whole number of periods


def check_result(stream, periods, name):
    """Reads the whole result from `stream` and checks that it is RESULT_PERIOD `periods`
    times."""
    expected = RESULT_PERIOD * (CHUNK // len(RESULT_PERIOD) + 1)
    buffer = bytearray(CHUNK)
    view = memoryview(buffer)
    offset = 0
    while True:
        count = stream.readinto(buffer)
        if not count:
            break
        phase = offset % len(RESULT_PERIOD)
        if view[:count] != expected[phase:phase + count]:
            sys.exit("FAIL: %s: the result differs within bytes %d to %d" % (
                name, offset, offset + count))
        offset += count
    if offset != periods * len(RESULT_PERIOD):
        sys.exit("FAIL: %s: %d bytes of result, not %d" % (
            name, offset, periods * len(RESULT_PERIOD)))


def finish(process, name, limit):
    """Waits for `process` by wait4, which tells the child's own peak memory, and checks that
    it succeeded within `limit` bytes."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    if process.returncode != 0:
        sys.exit("FAIL: %s: exit status %d: %s" % (name, process.returncode, errors))
    peak = usage.ru_maxrss * 1024  # Linux counts it in KiB
    print("%s: peak memory %.1f MiB" % (name, peak / (1 << 20)))
    if peak > limit:
        sys.exit("FAIL: %s: peak memory %.1f MiB, over the %.0f MiB allowed" % (
            name, peak / (1 << 20), limit / (1 << 20)))


def stream(cli, mapper, size, limit):
    """`size` bytes through the program's standard streams, written and read as it runs."""
    name = "%d MiB through a pipe" % (size >> 20)
    process = subprocess.Popen([cli, mapper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)

    def write():
        chunk = PERIOD * (CHUNK // len(PERIOD))
        try:
            for _ in range(size // CHUNK):
                process.stdin.write(chunk)
        finally:
            process.stdin.close()

    writer = threading.Thread(target=write)
    writer.start()
    check_result(process.stdout, size // len(PERIOD), name)
    writer.join()
    finish(process, name, limit)


def from_file(cli, mapper, folder, size, limit):
    """A file of `size` bytes into another, with -o."""
    name = "a file of %d MiB" % (size >> 20)
    target = os.path.join(folder, "target.txt")
    result = os.path.join(folder, "result.txt")
    # Written a chunk at a time: the child's peak counts what it took over from this process
    # before it started the program.
    chunk = PERIOD * (CHUNK // len(PERIOD))
    with open(target, "wb") as f:
        for _ in range(size // CHUNK):
            f.write(chunk)
    process = subprocess.Popen([cli, "-o", result, mapper, target], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    finish(process, name, limit)
    with open(result, "rb") as f:
        check_result(f, size // len(PERIOD), name)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    cli, folder, limit = sys.argv[1], sys.argv[2], int(sys.argv[3]) << 20
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        mapper = os.path.join(folder, "rules.n2n")
        with open(mapper, "wb") as f:
            f.write(b"abc\n1\nbcd\n2\n")
        stream(cli, mapper, 2 << 30, limit)
        from_file(cli, mapper, folder, 64 << 20, limit)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")


main()
