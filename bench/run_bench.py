"""Runs the exchange engine benchmark and prints its table in Markdown.

    python3 run_bench.py EXCHANGE_FILE WORK_DIRECTORY [KESTROVA_CLI]

EXCHANGE_FILE is the driver built in Release; the inputs are made in WORK_DIRECTORY the first
time (make_inputs.py) and the outputs are written there.

Every program is timed as a whole process, start included, reading the target file and
writing its output to a file: the floor (a copy of the file, read whole and written whole as
the engine's driver does it, and `cat` for comparison), Kestrova, Perl, Python and the
literal engine. The table gives medians. Kestrova's runs take turns with runs of the copy
floor, and its ratio to the floor is taken from those, so that a slow moment of the machine
falls on both; the peers' ratios are to the floor measured first. A peer that would take too
long on the whole target runs on two slices from its start, and its time for the whole is
extrapolated from them (a fixed cost plus a cost per byte); such rows are marked. Every
output is compared with Kestrova's output for the same input, and a row whose output differs
says so.

With KESTROVA_CLI, kestrova-cli then streams 4 GiB (the target again and again) from a pipe
into a pipe with each mapper, forwards: its time, its peak memory against the 64 MiB allowed
whatever the input's size, and whether its output is the reference output as many times.
"""

import hashlib
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RULE_COUNTS = (16, 1000, 50000)
DIRECTIONS = ("forward", "reverse")
ROUNDS = 9  # of the fast programs: the floors and Kestrova
SLOW_ROUNDS = 3  # of the peers
FULL_RUN_LIMIT = 20.0  # seconds; a program expected to take longer runs on slices
PROBE_SECONDS = 2.0  # a slice is big enough to extrapolate from when it takes this long
TIMEOUT = 300.0
TARGETS = {16: 1 / 2, 1000: 1 / 4, 50000: 1 / 10}
BUILD_LIMIT_MS = 100.0
MEMORY_ALLOWANCE = 64 << 20
STREAM_BYTES = 4 << 30
STREAM_MEMORY_LIMIT = 64 << 20


class Run:
    def __init__(self, seconds, max_rss, ok, stdout):
        self.seconds, self.max_rss, self.ok, self.stdout = seconds, max_rss, ok, stdout


def run(command, stdout_path=None):
    """Runs `command` once and returns its wall time, peak memory and success."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL)
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        if stdout_path:
            out.close()
    seconds = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    text = process.stdout.read().decode() if process.stdout else ""
    return Run(seconds, usage.ru_maxrss * 1024, process.returncode == 0, text)


def stream_through(command, block, copies, rest):
    """Runs `command` with `copies` times `block`, then `rest`, written into its standard
    input by a thread while its standard output is read and hashed. Returns the wall time,
    the peak memory, the output's digest and success. The peak is taken by GNU time, which
    starts the program from a small process of its own: a child of this one would count the
    memory it had before it became the program."""
    started = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M"] + command, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def feed():
        try:
            view = memoryview(block)
            for _ in range(copies):
                for at in range(0, len(view), 1 << 20):
                    process.stdin.write(view[at:at + (1 << 20)])
            process.stdin.write(rest)
        except BrokenPipeError:
            pass
        finally:
            process.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    output = hashlib.sha1()
    while True:
        chunk = process.stdout.read(1 << 20)
        if not chunk:
            break
        output.update(chunk)
    feeder.join()
    errors = process.stderr.read().decode().split()
    ok = process.wait() == 0
    seconds = time.perf_counter() - started
    peak = int(errors[-1]) * 1024 if errors and errors[-1].isdigit() else 0
    return seconds, peak, output.hexdigest(), ok


def slice_of(work, text, size):
    """The first `size` bytes of the text, as a file of their own."""
    if size >= os.path.getsize(text):
        return text
    path = os.path.join(work, "slice-%d.txt" % size)
    if not os.path.exists(path) or os.path.getsize(path) != size:
        with open(text, "rb") as source, open(path, "wb") as target:
            target.write(source.read(size))
    return path


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest(), os.path.getsize(path)


def first_difference(path, reference):
    with open(path, "rb") as a, open(reference, "rb") as b:
        x, y = a.read(), b.read()
    for i in range(min(len(x), len(y))):
        if x[i] != y[i]:
            return i
    return min(len(x), len(y))


def figure(value):
    """Three significant figures, so that slow peers do not show as 0.0."""
    return "%.3g" % value if value < 100 else "%.0f" % value


def mebibytes(n):
    return n / (1 << 20)


class Bench:
    def __init__(self, driver, work):
        self.driver, self.work = driver, work
        self.text = os.path.join(work, "text.txt")
        self.size = os.path.getsize(self.text)
        self.references = {}  # (rules, direction, target) -> (digest, output path)

    def mapper(self, rules):
        return os.path.join(self.work, "rules-%d.n2n" % rules)

    def output(self, name):
        return os.path.join(self.work, "out-%s.txt" % name)

    def peers(self, rules, direction):
        """Each peer's name and the command that turns a target into an output file."""
        mapper, driver = self.mapper(rules), self.driver
        perl = ["perl", os.path.join(HERE, "peer_perl.pl"), direction]
        python = [sys.executable, os.path.join(HERE, "peer_re.py"), direction]
        return [
            ("literal engine", lambda t, o: [driver, direction, "literal", mapper, t, o]),
            ("perl, first-byte lookahead", lambda t, o: perl + ["guarded", mapper, t, o]),
            ("perl, plain alternation", lambda t, o: perl + ["plain", mapper, t, o]),
            ("python re", lambda t, o: python + [mapper, t, o]),
        ]

    def reference(self, rules, direction, target):
        """Kestrova's output for this input, the one every other output is compared with."""
        key = (rules, direction, target)
        if key not in self.references:
            path = self.output("reference-%d-%s-%d" % (rules, direction, len(self.references)))
            result = run([self.driver, direction, "fast", self.mapper(rules), target, path])
            if not result.ok:
                sys.exit("Kestrova failed on %s" % target)
            self.references[key] = (digest(path), path)
        return self.references[key]

    def check(self, rules, direction, target, path):
        (expected, reference_path) = self.reference(rules, direction, target)
        if digest(path) == expected:
            return "same"
        return "DIFFERS from byte %d" % first_difference(path, reference_path)

    def measure_peer(self, command, rules, direction):
        """Times a peer: on the whole target when that fits the time allowed, else on two
        slices, extrapolated. Returns (seconds for the whole, max RSS, note, output check);
        the seconds are None when the peer failed."""
        out = self.output("peer")
        size = 4 << 10
        while size < self.size:
            probe = run(command(slice_of(self.work, self.text, size), out))
            if not probe.ok or probe.seconds > TIMEOUT:
                return None, None, "failed", ""
            if probe.seconds * self.size / size <= FULL_RUN_LIMIT:
                size = self.size
            elif probe.seconds < PROBE_SECONDS:
                size = min(4 * size, self.size)
            else:
                break
        if size >= self.size:
            runs = [run(command(self.text, out)) for _ in range(SLOW_ROUNDS)]
            check = self.check(rules, direction, self.text, out)
            seconds = statistics.median(r.seconds for r in runs)
            return seconds, max(r.max_rss for r in runs), "", check
        small = size // 4
        seconds, check = {}, "same"
        for part in (small, size):
            target = slice_of(self.work, self.text, part)
            seconds[part] = statistics.median(
                run(command(target, out)).seconds for _ in range(SLOW_ROUNDS))
            result = self.check(rules, direction, target, out)
            if result != "same":
                check = result + " (of the %d KiB slice)" % (part >> 10)
        per_byte = (seconds[size] - seconds[small]) / (size - small)
        if per_byte <= 0:
            per_byte = seconds[size] / size
        whole = seconds[size] + per_byte * (self.size - size)
        return whole, None, "extrapolated from %d and %d KiB" % (small >> 10, size >> 10), check

    def run(self, cli):
        rows, verdicts = [], []
        floor = self.measure_floor(rows)
        for rules in RULE_COUNTS:
            build = self.measure_build(rules)
            for direction in DIRECTIONS:
                self.measure_case(rules, direction, floor, rows, verdicts, build)
        self.print_table(floor, rows, verdicts)
        if cli:
            self.measure_streaming(os.path.abspath(cli))

    def measure_streaming(self, cli):
        """kestrova-cli between two pipes, fed the target until 4 GiB have gone in."""
        with open(self.text, "rb") as f:
            text = f.read()
        # The copies end after a line end, where a cut leaves the result as it is, so the
        # whole output is the reference output of a copy as many times, then the rest's.
        block = text[:text.rindex(b"\n") + 1]
        copies = STREAM_BYTES // len(block)
        rest = block[:STREAM_BYTES - copies * len(block)]
        print()
        print("Streaming: %d MiB through kestrova-cli, from a pipe into a pipe, forward." %
              (STREAM_BYTES >> 20))
        print()
        print("| rules | MB/s | max RSS (MiB) | output |")
        print("|---:|---:|---:|---|")
        verdicts = []
        for rules in RULE_COUNTS:
            expected = hashlib.sha1()
            for part, times in ((block, copies), (rest, 1)):
                if not part:
                    continue
                target = slice_of(self.work, self.text, len(part))
                with open(self.reference(rules, "forward", target)[1], "rb") as f:
                    output = f.read()
                for _ in range(times):
                    expected.update(output)
            seconds, rss, digest_out, ok = stream_through(
                [cli, self.mapper(rules)], block, copies, rest)
            same = ok and digest_out == expected.hexdigest()
            print("| %s | %s | %.1f | %s |" % ("{:,}".format(rules),
                                              figure(STREAM_BYTES / seconds / 1e6),
                                              mebibytes(rss), "same" if same else "DIFFERS"))
            verdicts.append(("%s rules: peak memory %.1f MiB streaming %d MiB, limit %.0f MiB"
                             % ("{:,}".format(rules), mebibytes(rss), STREAM_BYTES >> 20,
                                mebibytes(STREAM_MEMORY_LIMIT)),
                             same and rss <= STREAM_MEMORY_LIMIT))
        print()
        for text_line, held in verdicts:
            print("- %s: %s" % (text_line, "holds" if held else "MISSED"))

    def copy_command(self):
        return [self.driver, "copy", self.text, self.output("copy")]

    def measure_floor(self, rows):
        cat = ["cat", self.text]
        times = {"copy": [], "cat": []}
        for _ in range(2 * ROUNDS):
            times["copy"].append(run(self.copy_command()))
            times["cat"].append(run(cat, self.output("cat")))
        floor = statistics.median(r.seconds for r in times["copy"])
        for name, label in (("copy", "copy floor: read whole, write whole"),
                            ("cat", "cat: streaming copy")):
            seconds = statistics.median(r.seconds for r in times[name])
            rows.append(("", "", label, self.size / seconds / 1e6, floor / seconds,
                         max(r.max_rss for r in times[name]), "", ""))
        return floor

    def measure_build(self, rules):
        builds = {}
        for direction in DIRECTIONS:
            runs = [run([self.driver, "build", direction, self.mapper(rules)])
                    for _ in range(ROUNDS)]
            builds[direction] = statistics.median(float(r.stdout) for r in runs)
        return builds

    def measure_case(self, rules, direction, floor, rows, verdicts, build):
        out = self.output("kestrova-%d-%s" % (rules, direction))
        kestrova = [self.driver, direction, "fast", self.mapper(rules), self.text, out]
        runs, floors = [], []
        for _ in range(ROUNDS):
            floors.append(run(self.copy_command()).seconds)
            runs.append(run(kestrova))
            if not runs[-1].ok:
                sys.exit("Kestrova failed with %d rules %s" % (rules, direction))
        self.references[(rules, direction, self.text)] = (digest(out), out)
        seconds = statistics.median(r.seconds for r in runs)
        rss = max(r.max_rss for r in runs)
        # Each Kestrova run is set against the floor run just before it, so that a slow
        # moment of the machine falls on both sides of a ratio.
        ratio = statistics.median(f / r.seconds for f, r in zip(floors, runs))
        rows.append((rules, direction, "Kestrova", self.size / seconds / 1e6, ratio, rss,
                     "the reference", "%s exchanges, matcher built in %.1f ms" % (
                         "{:,}".format(int(runs[0].stdout)), build[direction])))
        verdicts.append(("%s rules %s: %.2f of the copy floor, target %.2f" % (
            "{:,}".format(rules), direction, ratio, TARGETS[rules]), ratio >= TARGETS[rules]))
        if rules == RULE_COUNTS[-1]:
            limit = self.size + os.path.getsize(out) + MEMORY_ALLOWANCE
            verdicts.append(("%s rules %s: matcher built in %.1f ms, target below %.0f ms" % (
                "{:,}".format(rules), direction, build[direction], BUILD_LIMIT_MS),
                build[direction] < BUILD_LIMIT_MS))
            verdicts.append(("%s rules %s: peak memory %.1f MiB, target + output + 64 MiB = "
                             "%.1f MiB" % ("{:,}".format(rules), direction, mebibytes(rss),
                                           mebibytes(limit)), rss <= limit))
        for name, command in self.peers(rules, direction):
            seconds, rss, note, check = self.measure_peer(command, rules, direction)
            if seconds is None:
                rows.append((rules, direction, name, None, None, None, "", note))
            else:
                rows.append((rules, direction, name, self.size / seconds / 1e6,
                             floor / seconds, rss, check, note))

    def print_table(self, floor, rows, verdicts):
        print("Target: %.1f MiB of English-like text; copy floor %.0f ms (median)." %
              (mebibytes(self.size), floor * 1000))
        print()
        print("| rules | direction | program | MB/s | of the copy floor | max RSS (MiB) | "
              "output | notes |")
        print("|---:|---|---|---:|---:|---:|---|---|")
        for rules, direction, name, speed, ratio, rss, check, note in rows:
            print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                "{:,}".format(rules) if rules != "" else "", direction, name,
                figure(speed) if speed is not None else "",
                "%.3f" % ratio if ratio is not None else "",
                "%.0f" % mebibytes(rss) if rss is not None else "", check, note))
        print()
        for text, held in verdicts:
            print("- %s: %s" % (text, "holds" if held else "MISSED"))


def main(driver, work, cli=None):
    os.makedirs(work, exist_ok=True)
    stamp = os.path.join(work, "inputs.sha1")
    with open(os.path.join(HERE, "make_inputs.py"), "rb") as f:
        generator = hashlib.sha1(f.read()).hexdigest()
    if not os.path.exists(stamp) or open(stamp).read() != generator:
        subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), work], check=True)
        with open(stamp, "w") as f:
            f.write(generator)
    Bench(os.path.abspath(driver), work).run(cli)


if __name__ == "__main__":
    main(*sys.argv[1:])
