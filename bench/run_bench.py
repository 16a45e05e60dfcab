"""Runs the exchange engine benchmark and prints its table in Markdown.

    python3 run_bench.py EXCHANGE_FILE WORK_DIRECTORY [KESTROVA_CLI]
        [--aho-corasick PEER] [--hyperscan PEER] [--wine-cli KESTROVA_CLI_EXE] [--options-only]
        [--reversible-only] [--trees-only] [--one-line-only] [--one-line-mib N,...]
        [--long-rule-only] [--wine-only]

EXCHANGE_FILE is the driver built in Release; the inputs are made in WORK_DIRECTORY the first
time (make_inputs.py) and the outputs are written there.

Every program is timed as a whole process, start included, reading the target file and
writing its output to a file: the floors (a copy of the file read whole and written whole as
the engine's driver does it, a copy in pieces of 128 KiB as a streaming program does it, and
the same into a new file that is flushed to the disk and renamed into place, as kestrova-cli
replaces its output),
Kestrova through the driver (on all cores, and on one beside Hyperscan) and through
kestrova-cli (with -o, and into its standard output, which is a file), Perl, Python and the
literal engine; with the options, the aho-corasick crate, Hyperscan (which only finds matches)
and the 32-bit Windows kestrova-cli under Wine. The table gives medians. A program that a target
compares with something else takes turns with it, run by run, and its ratio is the median of
the ratios of each pair, so that a slow moment of the machine falls on both; the peers' ratios
to the copy floor are to the floor measured first. A peer that would take too long on the
whole target runs on two slices from its start, and its time for the whole is extrapolated
from them (a fixed cost plus a cost per byte); such rows are marked. Every output is compared
with Kestrova's output for the same input, and a row whose output differs says so.

Then the engine call with each matching option (whole words, ignoring case, preserving case)
against the same call without it, forward, at each rule count; --options-only runs this table
alone.

With KESTROVA_CLI, kestrova-cli --reversible (each result turned back the other way and
compared with its target) against the same run without it, forward and reverse, at each rule
count, with mappers whose results do turn back: each rule's second line is its first with a
"~" after it, a byte the text never holds; --reversible-only runs this table alone.

With KESTROVA_CLI, kestrova-cli -i over trees of 5,000 and 778 small files (make_trees.py)
against sed -i over the same files with a script that makes the same changes, each run on a
fresh copy of the tree, taking turns; --trees-only runs this table alone.

With KESTROVA_CLI, kestrova-cli then streams 4 GiB (the target again and again) from a pipe
into a pipe with each mapper, forwards: its time, its peak memory against the 32 MiB allowed
whatever the input's size, and whether its output is the reference output as many times.

With KESTROVA_CLI, kestrova-cli on all cores over the text repeated to 64 and 256 MiB (or the
sizes of --one-line-mib), once with its line breaks and once as one long line, every byte that
no search line of the 1,000 rules holds turned into a space, so that there is no place to cut
it into blocks: the times and peak memories of both; --one-line-only runs this table alone.

With KESTROVA_CLI, kestrova-cli over 1 and 4 MiB of 16 bytes of the text over and over, with
the 1,000 rules and one rule more whose search line is 9,999 bytes of those over and over and
a byte the text never holds, against the same run without that rule; --long-rule-only runs
this table alone.

With KESTROVA_CLI and --wine-cli, --wine-only runs only kestrova-cli on all cores and the
Windows build under Wine, taking turns, at each rule count and direction: the Wine rows of the
table and their verdicts.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RULE_COUNTS = (16, 1000, 50000)
DIRECTIONS = ("forward", "reverse")
ROUNDS = 7  # of the fast programs: the floors, Kestrova and the aho-corasick crate
SLOW_ROUNDS = 3  # of the other peers
FULL_RUN_LIMIT = 20.0  # seconds; a program expected to take longer runs on slices
PROBE_SECONDS = 2.0  # a slice is big enough to extrapolate from when it takes this long
TIMEOUT = 300.0
STREAM_FLOOR_LIMITS = {16: 2, 1000: 2, 50000: 4}  # kestrova-cli's time, in stream floors
ONE_CORE_SPEEDUP = 3.0  # kestrova-cli on one core against the aho-corasick crate on one
BUILD_LIMIT_MS = 50.0
CLI_MEMORY_LIMIT = 32 << 20
WINE_LIMIT = 1.25  # the Windows build under Wine, in times of the native build
OPTIONS = ("word", "ignore-case", "preserve-case")
OPTION_LIMIT = 1.3  # a run with a matching option, in times of the same run without it
REVERSIBLE_LIMIT = 2.0  # kestrova-cli --reversible, in times of the same run without it
REVERSIBLE_MARK = b"~"  # ends each second line of the mappers that turn back
STREAM_BYTES = 4 << 30
STREAM_MEMORY_LIMIT = 32 << 20
TREE_LIMITS = {5000: 2.0, 778: 1.5}  # kestrova-cli -i over a tree, in times of sed -i
ONE_LINE_MIB = (64, 256)  # the sizes of the inputs without line breaks
ONE_LINE_RULES = 1000
ONE_LINE_FILLER = b" "  # what each byte that no search line holds becomes
ONE_LINE_MEMORY_LIMIT = 32 << 20  # kestrova-cli's peak on one line, whatever its size
ONE_LINE_TIME_LIMIT = 1.5  # one line, in times of the same size with line breaks
LONG_RULE_RULES = 1000
LONG_RULE_BYTES = 10000  # the long search line: the target's first bytes and LONG_RULE_END
LONG_RULE_PERIOD = 16  # the target repeats the text's first bytes of a line this long
LONG_RULE_END = b"~"  # a byte the text never holds, so the long rule never fires
LONG_RULE_TARGETS = (1 << 20, 4 << 20)
LONG_RULE_LIMIT = 2.0  # with the long rule, in times of the same run without it


class Run:
    def __init__(self, seconds, ok, stdout):
        self.seconds, self.ok, self.stdout = seconds, ok, stdout


def run(command, stdout_path=None):
    """Runs `command` once and returns its wall time, success and standard output."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL)
    try:
        text = process.stdout.read().decode() if process.stdout else ""
        status = process.wait()
    finally:
        if stdout_path:
            out.close()
    return Run(time.perf_counter() - started, status == 0, text)


def peak_memory(command, report):
    """The maximum resident set of one run of `command`, taken by GNU time (into the file
    `report`), which starts it from a small process of its own: a child of this one would
    count this process's peak too, since the kernel keeps the peak of the memory a process
    had before it became the program."""
    status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        kib = f.read().split()
    if status != 0 or not kib or not kib[-1].isdigit():
        sys.exit("failed: %s" % " ".join(command))
    return int(kib[-1]) * 1024


def take_turns(commands, rounds, settle=None):
    """Runs each of `commands` once a round, in order, and returns the runs of each. Two
    programs that run one after the other in a round saw the same moment of a shared
    machine. A command given as (command, path) writes its standard output to that file.
    `settle`, where given, is called before each run, untimed."""
    runs = [[] for _ in commands]
    for _ in range(rounds):
        for taken, given in zip(runs, commands):
            if settle:
                settle()
            command, stdout_path = given if isinstance(given, tuple) else (given, None)
            taken.append(run(command, stdout_path))
            if not taken[-1].ok:
                sys.exit("failed: %s" % " ".join(command))
    return runs


def run_in(folder, command):
    """Runs `command` once in `folder` and returns its wall time; a failure ends the run."""
    started = time.perf_counter()
    status = subprocess.call(command, cwd=folder, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - started
    if status != 0:
        sys.exit("failed in %s: %s ..." % (folder, " ".join(command[:4])))
    return seconds


def fresh_copy(tree, copy):
    """`copy` made anew from `tree`, and on the disk, so that the copy's own writes do not
    fall on the program timed next."""
    shutil.rmtree(copy, ignore_errors=True)
    subprocess.run(["cp", "-a", tree, copy], check=True)
    os.sync()


def tree_files(tree):
    """The files of `tree`, as paths relative to it, sorted."""
    return sorted(os.path.relpath(os.path.join(folder, name), tree)
                  for folder, _, names in os.walk(tree) for name in names)


def median_seconds(runs):
    return statistics.median(r.seconds for r in runs)


def median_ratio(numerators, denominators):
    return statistics.median(a / b for a, b in zip(numerators, denominators))


def stream_through(command, block, copies, rest):
    """Runs `command` with `copies` times `block`, then `rest`, written into its standard
    input by a thread while its standard output is read and hashed. Returns the wall time,
    the peak memory, the output's digest and success. The peak is taken by GNU time, for the
    reason peak_memory gives."""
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


class Row:
    """A line of the table. `ratio` is the speed as a share of the copy floor's, taken from
    the medians when not given."""

    def __init__(self, rules, direction, program, seconds=None, in_memory=None, rss=None,
                 check="", note="", ratio=None):
        self.rules, self.direction, self.program = rules, direction, program
        self.seconds, self.in_memory, self.rss = seconds, in_memory, rss
        self.check, self.note, self.ratio = check, note, ratio


class Wine:
    """The 32-bit Windows kestrova-cli under Wine, in a prefix of the benchmark's own (the
    tests' prefix stays as it was), with one Wine server kept running for all the runs so
    that none pays for starting it. Its start-up is the median time of `--version`."""

    def __init__(self, exe, prefix):
        self.environment = ["env", "WINEPREFIX=" + prefix, "WINEARCH=win32", "WINEDEBUG=-all",
                            "WINEDLLOVERRIDES=mscoree,mshtml="]
        self.exe = Wine.path(exe)
        if not os.path.isdir(prefix):
            subprocess.run(self.environment + ["sh", "-c", "wineboot --init && wineserver -w"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(self.environment + ["wineserver", "-p"], check=True)
        version = self.command(["--version"])
        run(version)  # the first run after the server starts loads the libraries
        self.startup = median_seconds([run(version) for _ in range(ROUNDS)])

    @staticmethod
    def path(path):
        """A file's Windows path: Wine's drive Z: is the root of the file system."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def command(self, arguments):
        return self.environment + ["wine", self.exe] + arguments

    def stop(self):
        subprocess.run(self.environment + ["wineserver", "-k"])


class Programs:
    """The programs besides the driver, each None when not given."""

    def __init__(self, cli=None, aho_corasick=None, hyperscan=None, wine_cli=None):
        def absolute(path):
            return os.path.abspath(path) if path else None

        self.cli, self.aho_corasick = absolute(cli), absolute(aho_corasick)
        self.hyperscan, self.wine_cli = absolute(hyperscan), absolute(wine_cli)


def one_core(command):
    """`command` held to one core, the last this process may use."""
    return ["taskset", "-c", str(max(os.sched_getaffinity(0)))] + command


def rule_count(rules):
    return "{:,}".format(rules)


class Bench:
    def __init__(self, driver, work, programs):
        self.driver, self.work, self.programs = driver, work, programs
        self.text = os.path.join(work, "text.txt")
        self.size = os.path.getsize(self.text)
        self.references = {}  # (rules, direction, target) -> (digest, output path)
        self.wine = None
        self.one_line_sizes = [mib << 20 for mib in ONE_LINE_MIB]  # --one-line-mib

    def mapper(self, rules):
        return os.path.join(self.work, "rules-%d.n2n" % rules)

    def output(self, name):
        return os.path.join(self.work, "out-%s.txt" % name)

    def peak_memory(self, command):
        return peak_memory(command, self.output("rss"))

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

    def cli_arguments(self, rules, direction, output, path=lambda p: p):
        """kestrova-cli's arguments as a user gives them, the files' paths through `path`."""
        reverse = ["-r"] if direction == "reverse" else []
        return reverse + [path(self.mapper(rules)), "-o", path(output), path(self.text)]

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
        the seconds are None when the peer failed, the peak when it ran on slices."""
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
            rss = self.peak_memory(command(self.text, out))
            return median_seconds(runs), rss, "", check
        small = size // 4
        seconds, check = {}, "same"
        for part in (small, size):
            target = slice_of(self.work, self.text, part)
            seconds[part] = median_seconds([run(command(target, out))
                                            for _ in range(SLOW_ROUNDS)])
            result = self.check(rules, direction, target, out)
            if result != "same":
                check = result + " (of the %d KiB slice)" % (part >> 10)
        per_byte = (seconds[size] - seconds[small]) / (size - small)
        if per_byte <= 0:
            per_byte = seconds[size] / size
        whole = seconds[size] + per_byte * (self.size - size)
        return whole, None, "extrapolated from %d and %d KiB" % (small >> 10, size >> 10), check

    def run(self):
        rows, verdicts = [], []
        if self.programs.wine_cli:
            self.wine = Wine(self.programs.wine_cli,
                             os.path.abspath(os.path.join(self.work, "wineprefix")))
        try:
            floor, stream_floor = self.measure_floors(rows)
            for rules in RULE_COUNTS:
                build = self.measure_build(rules, verdicts)
                for direction in DIRECTIONS:
                    self.measure_case(rules, direction, rows, verdicts, build)
        finally:
            if self.wine:
                self.wine.stop()
        self.print_table(floor, stream_floor, rows, verdicts)
        self.measure_options()
        if self.programs.cli:
            self.measure_reversible(self.programs.cli)
            self.measure_trees(self.programs.cli)
            self.measure_streaming(self.programs.cli)
            self.measure_one_line(self.programs.cli)
            self.measure_long_rule(self.programs.cli)

    def rule_pairs(self, rules):
        """The (search line, replacement) of each rule of the mapper of `rules`, in order: its
        lines end in CR LF, and its comment lines start with a space."""
        with open(self.mapper(rules), "rb") as f:
            lines = [line for line in f.read().split(b"\r\n")
                     if line and not line.startswith(b" ")]
        return list(zip(lines[0::2], lines[1::2]))

    def reversible_mapper(self, rules, direction):
        """The mapper of `rules` made to turn back: each rule's second line is its search line
        with REVERSIBLE_MARK after it, which the text never holds, so that the way back finds
        exactly the replacements; for reverse, the two lines of each rule swapped. Made once."""
        path = os.path.join(self.work, "reversible-%d-%s.n2n" % (rules, direction))
        if not os.path.exists(path):
            with open(path, "wb") as f:
                for search, _ in self.rule_pairs(rules):
                    pair = [search, search + REVERSIBLE_MARK]
                    if direction == "reverse":
                        pair.reverse()
                    f.write(b"\r\n".join(pair) + b"\r\n")
        return path

    def measure_reversible(self, cli):
        """kestrova-cli --reversible against the same run without it, on all cores, taking
        turns; both write their output to a file. The run with the option must succeed (a
        failed run ends the benchmark) and give the same output, or the ratio says nothing."""
        if REVERSIBLE_MARK in open(self.text, "rb").read():
            sys.exit("the text holds %r, which the reversible mappers end in" % REVERSIBLE_MARK)
        print()
        print("Round-trip guard: kestrova-cli --reversible against the same run without it, "
              "on all cores (medians).")
        print()
        print("| rules | direction | without (ms) | with (ms) | ratio | output |")
        print("|---:|---|---:|---:|---:|---|")
        verdicts = []
        for rules in RULE_COUNTS:
            for direction in DIRECTIONS:
                mapper = self.reversible_mapper(rules, direction)
                reverse = ["-r"] if direction == "reverse" else []
                plain_out = self.output("reversible-%d-%s-plain" % (rules, direction))
                guarded_out = self.output("reversible-%d-%s-guarded" % (rules, direction))
                plain = [cli] + reverse + [mapper, "-o", plain_out, self.text]
                guarded = [cli, "--reversible"] + reverse + [mapper, "-o", guarded_out,
                                                             self.text]
                without, taken = take_turns([plain, guarded], ROUNDS)
                same = digest(plain_out) == digest(guarded_out)
                ratio = median_ratio([r.seconds for r in taken], [r.seconds for r in without])
                print("| %s | %s | %s | %s | %.2f | %s |" % (
                    rule_count(rules), direction, figure(median_seconds(without) * 1000),
                    figure(median_seconds(taken) * 1000), ratio,
                    "same" if same else "DIFFERS"))
                verdicts.append(("%s rules %s: --reversible takes %.2f times the run without "
                                 "it, limit %.1f" % (rule_count(rules), direction, ratio,
                                                     REVERSIBLE_LIMIT),
                                 same and ratio <= REVERSIBLE_LIMIT))
        print()
        for text_line, held in verdicts:
            print("- %s: %s" % (text_line, "holds" if held else "MISSED"))

    def measure_options(self):
        """The engine call with each matching option against the same call without it, in
        the driver, forward, taking turns; the ratio is the median of the pairs' ratios of the
        engine's own time. Their outputs differ from the reference by design: the tests, not
        this table, hold them to the literal engine."""
        print()
        print("Matching options: the engine call in memory, forward, with the option and "
              "without it (medians).")
        print()
        print("| rules | option | without (ms) | with (ms) | ratio | exchanges with |")
        print("|---:|---|---:|---:|---:|---:|")
        verdicts = []
        for rules in RULE_COUNTS:
            plain = [self.driver, "forward", "fast", self.mapper(rules), self.text,
                     self.output("options-plain")]
            for option in OPTIONS:
                with_option = [self.driver, "forward", "fast", self.mapper(rules), self.text,
                               self.output("options-" + option), option]
                without, taken = take_turns([plain, with_option], ROUNDS)
                engine = lambda r: float(r.stdout.split()[1])
                ratio = median_ratio([engine(r) for r in taken], [engine(r) for r in without])
                print("| %s | %s | %s | %s | %.2f | %s |" % (
                    rule_count(rules), option,
                    figure(statistics.median(engine(r) for r in without)),
                    figure(statistics.median(engine(r) for r in taken)), ratio,
                    rule_count(int(taken[0].stdout.split()[0]))))
                verdicts.append(("%s rules, %s: %.2f times the run without it, limit %.1f" % (
                    rule_count(rules), option, ratio, OPTION_LIMIT), ratio <= OPTION_LIMIT))
        print()
        for text_line, held in verdicts:
            print("- %s: %s" % (text_line, "holds" if held else "MISSED"))

    def measure_trees(self, cli):
        """kestrova-cli -i over each tree of make_trees.py against sed -i over the same files,
        each run on a fresh copy, taking turns; the ratio is the median of the pairs'. sed -i
        flushes nothing to the disk; kestrova-cli puts each file's new content on the disk
        before its name moves to it. The two trees must come out the same."""
        trees = self.trees()
        print()
        print("Many files: kestrova-cli -i against sed -i, over a fresh copy of a tree of small "
              "files each run (medians).")
        print()
        print("| files | MiB | changed | kestrova-cli -i (ms) | sed -i (ms) | ratio | output |")
        print("|---:|---:|---:|---:|---:|---:|---|")
        verdicts = []
        mapper = os.path.abspath(os.path.join(self.work, "tree-rules.n2n"))
        script = os.path.abspath(os.path.join(self.work, "tree-rules.sed"))
        for count, limit in TREE_LIMITS.items():
            tree = trees[count]
            files = tree_files(tree)
            size = sum(os.path.getsize(os.path.join(tree, name)) for name in files)
            copies = {"kestrova": tree + "-kestrova", "sed": tree + "-sed"}
            commands = {"kestrova": [cli, "-i", mapper] + files,
                        "sed": ["sed", "-i", "-f", script] + files}
            seconds = {"kestrova": [], "sed": []}
            for _ in range(ROUNDS):
                for name in ("kestrova", "sed"):
                    fresh_copy(tree, copies[name])
                    seconds[name].append(run_in(copies[name], commands[name]))
            same = all(digest(os.path.join(copies["kestrova"], name)) ==
                       digest(os.path.join(copies["sed"], name)) for name in files)
            changed = sum(digest(os.path.join(copies["kestrova"], name)) !=
                          digest(os.path.join(tree, name)) for name in files)
            ratio = median_ratio(seconds["kestrova"], seconds["sed"])
            print("| %s | %.1f | %s | %s | %s | %.2f | %s |" % (
                "{:,}".format(count), mebibytes(size), "{:,}".format(changed),
                figure(statistics.median(seconds["kestrova"]) * 1000),
                figure(statistics.median(seconds["sed"]) * 1000), ratio,
                "same" if same else "DIFFERS"))
            verdicts.append(("%s files: kestrova-cli -i takes %.2f times sed -i, limit %.1f" % (
                "{:,}".format(count), ratio, limit), same and ratio <= limit))
            for copy in copies.values():
                shutil.rmtree(copy)
        print()
        for text_line, held in verdicts:
            print("- %s: %s" % (text_line, "holds" if held else "MISSED"))

    def trees(self):
        """The trees of make_trees.py, made the first time and whenever it changes."""
        maker = os.path.join(HERE, "make_trees.py")
        stamp = os.path.join(self.work, "trees.sha1")
        with open(maker, "rb") as f:
            generator = hashlib.sha1(f.read()).hexdigest()
        trees = {count: os.path.join(self.work, "tree-%d" % count) for count in TREE_LIMITS}
        if not os.path.exists(stamp) or open(stamp).read() != generator:
            for tree in trees.values():
                shutil.rmtree(tree, ignore_errors=True)
            subprocess.run([sys.executable, maker, self.text, self.work] +
                           [str(count) for count in TREE_LIMITS], check=True)
            with open(stamp, "w") as f:
                f.write(generator)
        return trees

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

    def one_line_inputs(self, size):
        """`size` bytes of the text, repeated as far as it takes, with its line breaks, and the
        same bytes as one line: each byte that no search line of ONE_LINE_RULES holds (LF and
        most punctuation) turned into ONE_LINE_FILLER, which one does hold, so that the input
        has no place where a block may end. Made once."""
        held = set(b"".join(search for search, _ in self.rule_pairs(ONE_LINE_RULES)))
        if ONE_LINE_FILLER[0] not in held:
            sys.exit("no search line of the %d rules holds %r" % (ONE_LINE_RULES,
                                                                  ONE_LINE_FILLER))
        paths = (os.path.join(self.work, "lines-%dMiB.txt" % (size >> 20)),
                 os.path.join(self.work, "one-line-%dMiB.txt" % (size >> 20)))
        if not all(os.path.exists(p) and os.path.getsize(p) == size for p in paths):
            with open(self.text, "rb") as f:
                text = f.read()
            lines = (text * (size // len(text) + 1))[:size]
            table = bytes(b if b in held else ONE_LINE_FILLER[0] for b in range(256))
            for path, content in zip(paths, (lines, lines.translate(table))):
                with open(path, "wb") as f:
                    f.write(content)
        return paths

    def measure_one_line(self, cli):
        """kestrova-cli on all cores over an input with line breaks and over the same size as
        one line, taking turns; the peak memory of one more run of each."""
        print()
        print("No line breaks: kestrova-cli on all cores, %s rules forward, over the text with "
              "its line breaks and as one line that no block may end in (medians)." %
              rule_count(ONE_LINE_RULES))
        print()
        print("| MiB | input | ms | MB/s | max RSS (MiB) | output |")
        print("|---:|---|---:|---:|---:|---|")
        verdicts = []
        mapper = self.mapper(ONE_LINE_RULES)
        for size in self.one_line_sizes:
            targets = self.one_line_inputs(size)
            outputs = [self.output("%s-%dMiB" % (name, size >> 20))
                       for name in ("lines", "one-line")]
            commands = [[cli, mapper, "-o", out, target]
                        for out, target in zip(outputs, targets)]
            # Each run starts with the pages that the run before it wrote on the disk: at 2 GiB
            # the run that comes second would otherwise wait for the first one's output.
            runs = take_turns(commands, SLOW_ROUNDS, settle=os.sync)
            peaks = [self.peak_memory(command) for command in commands]
            for name, taken, peak, out, target in zip(("with line breaks", "one line"), runs,
                                                      peaks, outputs, targets):
                print("| %d | %s | %s | %s | %.1f | %s |" % (
                    size >> 20, name, figure(median_seconds(taken) * 1000),
                    figure(size / median_seconds(taken) / 1e6), mebibytes(peak),
                    self.check(ONE_LINE_RULES, "forward", target, out)))
            ratio = median_ratio([r.seconds for r in runs[1]], [r.seconds for r in runs[0]])
            verdicts.append(("%d MiB as one line: kestrova-cli takes %.2f times the run with "
                             "line breaks, limit %.1f" % (size >> 20, ratio,
                                                          ONE_LINE_TIME_LIMIT),
                             ratio <= ONE_LINE_TIME_LIMIT))
            verdicts.append(("%d MiB as one line: peak memory %.1f MiB, %.1f times the run with "
                             "line breaks, limit %.0f MiB" % (
                                 size >> 20, mebibytes(peaks[1]), peaks[1] / peaks[0],
                                 mebibytes(ONE_LINE_MEMORY_LIMIT)),
                             peaks[1] <= ONE_LINE_MEMORY_LIMIT))
        print()
        for text_line, held in verdicts:
            print("- %s: %s" % (text_line, "holds" if held else "MISSED"))

    def long_rule_unit(self):
        """The first LONG_RULE_PERIOD bytes of the first line of the text that is as long: the
        long rule's target repeats them, so that the long line begins at every period."""
        with open(self.text, "rb") as f:
            for line in f.read().split(b"\n"):
                unit = line.rstrip(b"\r")[:LONG_RULE_PERIOD]
                if len(unit) == LONG_RULE_PERIOD:
                    return unit
        sys.exit("the text has no line of %d bytes" % LONG_RULE_PERIOD)

    def long_rule_target(self, unit, size):
        """`size` bytes of `unit` over and over, as a file of their own."""
        path = os.path.join(self.work, "long-rule-target-%d.txt" % size)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as f:
                f.write((unit * (size // len(unit) + 1))[:size])
        return path

    def long_rule_mappers(self, unit):
        """The rules of LONG_RULE_RULES as a tsv mapper, and the same with one rule more at the
        end whose search line is LONG_RULE_BYTES - 1 bytes of `unit` over and over and then
        LONG_RULE_END: the target begins it at every period and never holds it whole, so it
        never fires, and a scan that goes down it at each of those positions pays the target's
        length times the line's. Made once."""
        if LONG_RULE_END in unit:
            sys.exit("the text holds %r, which the long rule ends in" % LONG_RULE_END)
        start = (unit * (LONG_RULE_BYTES // len(unit) + 1))[:LONG_RULE_BYTES - 1]

        def escaped(line):
            for byte, escape in ((b"\\", b"\\\\"), (b"\t", b"\\t"), (b"\n", b"\\n"),
                                 (b"\r", b"\\r")):
                line = line.replace(byte, escape)
            return line

        rules = b"".join(escaped(search) + b"\t" + escaped(replacement) + b"\n"
                         for search, replacement in self.rule_pairs(LONG_RULE_RULES))
        paths = (os.path.join(self.work, "rules-%d.tsv" % LONG_RULE_RULES),
                 os.path.join(self.work, "rules-%d-long-rule.tsv" % LONG_RULE_RULES))
        long_rule = escaped(start + LONG_RULE_END) + b"\tlong\n"
        for path, content in zip(paths, (rules, rules + long_rule)):
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(content)
        return paths

    def measure_long_rule(self, cli):
        """kestrova-cli on all cores with the long rule and without it, taking turns; since the
        long rule never fires, both outputs must be the reference output of the n2n rules."""
        print()
        print("A long rule: kestrova-cli on all cores, %s rules forward, with one search line "
              "of %s bytes more, and without it, over %d bytes of the text over and over, which "
              "begin all but the last byte of that line at every period (medians)." % (
                  rule_count(LONG_RULE_RULES), rule_count(LONG_RULE_BYTES), LONG_RULE_PERIOD))
        print()
        print("| MiB | without (ms) | with (ms) | ratio | output |")
        print("|---:|---:|---:|---:|---|")
        verdicts = []
        unit = self.long_rule_unit()
        mappers = self.long_rule_mappers(unit)
        for size in LONG_RULE_TARGETS:
            target = self.long_rule_target(unit, size)
            outputs = [self.output("long-rule-%dMiB-%s" % (size >> 20, name))
                       for name in ("without", "with")]
            without, taken = take_turns([[cli, mapper, "-o", out, target]
                                         for mapper, out in zip(mappers, outputs)], SLOW_ROUNDS)
            checks = [self.check(LONG_RULE_RULES, "forward", target, out) for out in outputs]
            same = checks == ["same", "same"]
            ratio = median_ratio([r.seconds for r in taken], [r.seconds for r in without])
            print("| %d | %s | %s | %.2f | %s |" % (
                size >> 20, figure(median_seconds(without) * 1000),
                figure(median_seconds(taken) * 1000), ratio,
                "same" if same else "without: %s; with: %s" % tuple(checks)))
            verdicts.append(("%d MiB: the long rule takes %.2f times the run without it, "
                             "limit %.1f" % (size >> 20, ratio, LONG_RULE_LIMIT),
                             same and ratio <= LONG_RULE_LIMIT))
        print()
        for text_line, held in verdicts:
            print("- %s: %s" % (text_line, "holds" if held else "MISSED"))

    def copy_command(self):
        return [self.driver, "copy", self.text, self.output("copy")]

    def stream_copy_command(self):
        return [self.driver, "stream-copy", self.text, self.output("stream-copy")]

    def kept_stream_copy_command(self):
        return [self.driver, "kept-stream-copy", self.text, self.output("kept-stream-copy")]

    def measure_floors(self, rows):
        """The copy floor and the stream floors, taking turns. Returns the medians of the copy
        floor and the stream floor."""
        commands = {
            "copy floor: read whole, write whole": self.copy_command(),
            "stream floor: 128 KiB pieces": self.stream_copy_command(),
            "kept stream floor: 128 KiB pieces into a new file, flushed, renamed into place":
                self.kept_stream_copy_command(),
        }
        runs = take_turns(list(commands.values()), 2 * ROUNDS)
        for (name, command), taken in zip(commands.items(), runs):
            rows.append(Row("", "", name, median_seconds(taken), rss=self.peak_memory(command)))
        return median_seconds(runs[0]), median_seconds(runs[1])

    def measure_build(self, rules, verdicts):
        builds = {}
        for direction in DIRECTIONS:
            runs = [run([self.driver, "build", direction, self.mapper(rules)])
                    for _ in range(ROUNDS)]
            builds[direction] = statistics.median(float(r.stdout) for r in runs)
            if rules == RULE_COUNTS[-1]:
                verdicts.append(("%s rules %s: matcher built in %.1f ms, target below %.0f ms" % (
                    rule_count(rules), direction, builds[direction], BUILD_LIMIT_MS),
                    builds[direction] < BUILD_LIMIT_MS))
        return builds

    def measure_case(self, rules, direction, rows, verdicts, build):
        self.measure_driver(rules, direction, rows, build)
        if self.programs.cli:
            self.measure_cli(rules, direction, rows, verdicts)
        if self.programs.cli and self.programs.aho_corasick:
            self.measure_one_core(rules, direction, rows, verdicts)
        if self.programs.hyperscan:
            self.measure_hyperscan(rules, direction, rows, verdicts)
        for name, command in self.peers(rules, direction):
            seconds, rss, note, check = self.measure_peer(command, rules, direction)
            if seconds is None:
                rows.append(Row(rules, direction, name, note=note))
            else:
                rows.append(Row(rules, direction, name, seconds, rss=rss, check=check,
                                note=note))

    def measure_driver(self, rules, direction, rows, build):
        """Kestrova through the driver, whose output is the reference; its runs take turns
        with the copy floor's, and it reports the engine call's own time beside its own."""
        out = self.output("kestrova-%d-%s" % (rules, direction))
        kestrova = [self.driver, direction, "fast", self.mapper(rules), self.text, out]
        floors, runs = take_turns([self.copy_command(), kestrova], ROUNDS)
        self.references[(rules, direction, self.text)] = (digest(out), out)
        exchanges = int(runs[0].stdout.split()[0])
        in_memory = statistics.median(float(r.stdout.split()[1]) / 1000 for r in runs)
        rows.append(Row(rules, direction, "Kestrova, driver", median_seconds(runs), in_memory,
                        self.peak_memory(kestrova), "the reference",
                        "%s exchanges, matcher built in %.1f ms" % (
                            rule_count(exchanges), build[direction]),
                        ratio=median_ratio([f.seconds for f in floors],
                                           [r.seconds for r in runs])))

    def measure_cli(self, rules, direction, rows, verdicts):
        """kestrova-cli as a user runs it, on all cores, taking turns with the stream floor
        and, when given, with the Windows build under Wine just after it: with -o, which keeps
        the old output until the new one is flushed, set against the kept stream floor, which
        does the same; and into its standard output, which a shell's `>` makes a file, set
        against the stream floor, which writes its file the same way."""
        out = self.output("cli-%d-%s" % (rules, direction))
        cli = [self.programs.cli] + self.cli_arguments(rules, direction, out)
        streamed_out = self.output("cli-stdout-%d-%s" % (rules, direction))
        streamed = [self.programs.cli] + (["-r"] if direction == "reverse" else []) + [
            self.mapper(rules), self.text]
        commands = [self.stream_copy_command(), self.kept_stream_copy_command(), cli,
                    (streamed, streamed_out)]
        if self.wine:
            wine_out = self.output("wine-%d-%s" % (rules, direction))
            commands.append(self.wine.command(
                self.cli_arguments(rules, direction, wine_out, Wine.path)))
        # Each run starts with the disk written: a flush would otherwise wait for the pages
        # that the run before it left, and which runs follow which would count.
        runs = take_turns(commands, ROUNDS, settle=os.sync)
        floors, kept_floors, natives, streams = runs[0], runs[1], runs[2], runs[3]
        times_floor = median_ratio([r.seconds for r in streams], [f.seconds for f in floors])
        times_kept_floor = median_ratio([r.seconds for r in natives],
                                        [f.seconds for f in kept_floors])
        rss = self.peak_memory(cli)
        limit = STREAM_FLOOR_LIMITS[rules]
        rows.append(Row(rules, direction, "kestrova-cli, all cores, -o", median_seconds(natives),
                        rss=rss, check=self.check(rules, direction, self.text, out),
                        note="%.1f× the kept stream floor" % times_kept_floor))
        rows.append(Row(rules, direction, "kestrova-cli, all cores, standard output",
                        median_seconds(streams),
                        check=self.check(rules, direction, self.text, streamed_out),
                        note="%.1f× the stream floor" % times_floor))
        verdicts.append(("%s rules %s: kestrova-cli on all cores into its standard output "
                         "takes %.1f× the stream floor, target at most %d×" % (
                             rule_count(rules), direction, times_floor, limit),
                         times_floor <= limit))
        verdicts.append(("%s rules %s: kestrova-cli's peak memory %.1f MiB, target at most "
                         "%.0f MiB" % (rule_count(rules), direction, mebibytes(rss),
                                       mebibytes(CLI_MEMORY_LIMIT)), rss <= CLI_MEMORY_LIMIT))
        if self.wine:
            self.add_wine_row(rules, direction, natives, runs[4], wine_out, rows, verdicts)

    def measure_wine(self, cli):
        """kestrova-cli on all cores and the Windows build under Wine just after it, taking
        turns, at each rule count and direction: the main table's Wine rows alone."""
        self.wine = Wine(self.programs.wine_cli,
                         os.path.abspath(os.path.join(self.work, "wineprefix")))
        rows, verdicts = [], []
        try:
            for rules in RULE_COUNTS:
                for direction in DIRECTIONS:
                    out = self.output("cli-%d-%s" % (rules, direction))
                    wine_out = self.output("wine-%d-%s" % (rules, direction))
                    natives, wines = take_turns(
                        [[cli] + self.cli_arguments(rules, direction, out),
                         self.wine.command(self.cli_arguments(rules, direction, wine_out,
                                                              Wine.path))], ROUNDS,
                        settle=os.sync)
                    rows.append(Row(rules, direction, "kestrova-cli, all cores, -o",
                                    median_seconds(natives),
                                    check=self.check(rules, direction, self.text, out)))
                    self.add_wine_row(rules, direction, natives, wines, wine_out, rows, verdicts)
        finally:
            self.wine.stop()
        print("| rules | direction | program | ms | output | notes |")
        print("|---:|---|---|---:|---|---|")
        for row in rows:
            print("| %s | %s | %s | %s | %s | %s |" % (rule_count(row.rules), row.direction,
                                                      row.program, figure(row.seconds * 1000),
                                                      row.check, row.note))
        print()
        for text, held in verdicts:
            print("- %s: %s" % (text, "holds" if held else "MISSED"))

    def add_wine_row(self, rules, direction, natives, wines, out, rows, verdicts):
        """The Windows build's time is its time under Wine less Wine's start-up, each run set
        against the native run just before it."""
        startup = self.wine.startup
        seconds = [w.seconds - startup for w in wines]
        times_native = median_ratio(seconds, [n.seconds for n in natives])
        rows.append(Row(rules, direction, "kestrova-cli.exe, 32-bit, under Wine",
                        statistics.median(seconds),
                        check=self.check(rules, direction, self.text, out),
                        note="%.2f× the native; Wine's start-up of %.0f ms taken off" % (
                            times_native, startup * 1000)))
        verdicts.append(("%s rules %s: the Windows build under Wine takes %.2f× the native, "
                         "target at most %.2f×" % (rule_count(rules), direction, times_native,
                                                   WINE_LIMIT), times_native <= WINE_LIMIT))

    def measure_one_core(self, rules, direction, rows, verdicts):
        """kestrova-cli and the aho-corasick crate held to the same core, taking turns, each
        writing its output as a plain file without a flush: kestrova-cli into its standard
        output, which is that file."""
        cli_out = self.output("cli-one-core-%d-%s" % (rules, direction))
        peer_out = self.output("aho-corasick-%d-%s" % (rules, direction))
        cli = one_core([self.programs.cli] + (["-r"] if direction == "reverse" else []) +
                       [self.mapper(rules), self.text])
        peer = one_core([self.programs.aho_corasick, direction, self.mapper(rules), self.text,
                         peer_out])
        clis, peers = take_turns([(cli, cli_out), peer], ROUNDS)
        speedup = median_ratio([p.seconds for p in peers], [c.seconds for c in clis])
        rows.append(Row(rules, direction, "kestrova-cli, one core", median_seconds(clis),
                        rss=self.peak_memory(cli),
                        check=self.check(rules, direction, self.text, cli_out),
                        note="%.2f× as fast as the aho-corasick crate" % speedup))
        rows.append(Row(rules, direction, "aho-corasick crate, one core", median_seconds(peers),
                        rss=self.peak_memory(peer),
                        check=self.check(rules, direction, self.text, peer_out)))
        verdicts.append(("%s rules %s: kestrova-cli on one core is %.2f× as fast as the "
                         "aho-corasick crate, target at least %.0f×" % (
                             rule_count(rules), direction, speedup, ONE_CORE_SPEEDUP),
                         speedup >= ONE_CORE_SPEEDUP))

    def measure_hyperscan(self, rules, direction, rows, verdicts):
        """Hyperscan on one core: it finds every match end and rewrites nothing, so it has no
        output to compare; it reports its build and its scan in memory itself. The driver on
        the same core takes turns with it, and the engine call's own time, rewriting and all,
        is held to Hyperscan's scan alone."""
        command = one_core([self.programs.hyperscan, direction, self.mapper(rules), self.text])
        out = self.output("kestrova-one-core-%d-%s" % (rules, direction))
        driver = one_core([self.driver, direction, "fast", self.mapper(rules), self.text, out])
        runs, drivers = take_turns([command, driver], SLOW_ROUNDS)
        if not all(r.ok for r in runs):
            rows.append(Row(rules, direction, "Hyperscan, finding matches only", note="failed"))
            return
        reports = [[float(value) for value in r.stdout.split()] for r in runs]
        compile_ms = statistics.median(report[1] for report in reports)
        scan_seconds = statistics.median(report[2] for report in reports) / 1000
        in_memory = statistics.median(float(r.stdout.split()[1]) / 1000 for r in drivers)
        rows.append(Row(rules, direction, "Kestrova, driver, one core", median_seconds(drivers),
                        in_memory, check=self.check(rules, direction, self.text, out)))
        rows.append(Row(rules, direction, "Hyperscan, finding matches only, one core",
                        median_seconds(runs), scan_seconds, self.peak_memory(command),
                        "none written", "%s match ends, compiled in %.0f ms" % (
                            rule_count(int(reports[0][0])), compile_ms)))
        verdicts.append(("%s rules %s: the engine call in memory on one core takes %.1f ms, "
                         "Hyperscan's scan alone %.1f ms, target at most as long" % (
                             rule_count(rules), direction, in_memory * 1000,
                             scan_seconds * 1000), in_memory <= scan_seconds))

    def print_table(self, floor, stream_floor, rows, verdicts):
        print("Target: %.1f MiB of English-like text; copy floor %.0f ms, stream floor %.0f ms "
              "(medians)." % (mebibytes(self.size), floor * 1000, stream_floor * 1000))
        print()
        print("| rules | direction | program | ms | MB/s | in memory (ms) | of the copy floor | "
              "max RSS (MiB) | output | notes |")
        print("|---:|---|---|---:|---:|---:|---:|---:|---|---|")
        for row in rows:
            seconds = row.seconds
            ratio = row.ratio if row.ratio is not None or seconds is None else floor / seconds
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                rule_count(row.rules) if row.rules != "" else "", row.direction, row.program,
                figure(seconds * 1000) if seconds is not None else "",
                figure(self.size / seconds / 1e6) if seconds is not None else "",
                figure(row.in_memory * 1000) if row.in_memory is not None else "",
                "%.3f" % ratio if ratio is not None else "",
                "%.0f" % mebibytes(row.rss) if row.rss is not None else "",
                row.check, row.note))
        print()
        for text, held in verdicts:
            print("- %s: %s" % (text, "holds" if held else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description="Runs the exchange engine benchmark.")
    parser.add_argument("driver", help="exchange_file, built in Release")
    parser.add_argument("work", help="where the inputs are made and the outputs written")
    parser.add_argument("cli", nargs="?", help="kestrova-cli, built in Release")
    parser.add_argument("--aho-corasick", help="the aho-corasick crate peer")
    parser.add_argument("--hyperscan", help="the Hyperscan peer")
    parser.add_argument("--wine-cli", help="kestrova-cli.exe, to run under Wine")
    parser.add_argument("--options-only", action="store_true",
                        help="only the table of the matching options")
    parser.add_argument("--reversible-only", action="store_true",
                        help="only the table of kestrova-cli --reversible (needs KESTROVA_CLI)")
    parser.add_argument("--trees-only", action="store_true",
                        help="only the table of kestrova-cli -i over many files (needs "
                             "KESTROVA_CLI)")
    parser.add_argument("--one-line-only", action="store_true",
                        help="only the table of inputs without line breaks (needs KESTROVA_CLI)")
    parser.add_argument("--one-line-mib", default=",".join(str(n) for n in ONE_LINE_MIB),
                        help="the sizes of the inputs without line breaks, in MiB, by commas")
    parser.add_argument("--long-rule-only", action="store_true",
                        help="only the table of a search line of 10,000 bytes (needs "
                             "KESTROVA_CLI)")
    parser.add_argument("--wine-only", action="store_true",
                        help="only kestrova-cli against the Windows build under Wine (needs "
                             "KESTROVA_CLI and --wine-cli)")
    arguments = parser.parse_args()
    work = arguments.work
    os.makedirs(work, exist_ok=True)
    stamp = os.path.join(work, "inputs.sha1")
    with open(os.path.join(HERE, "make_inputs.py"), "rb") as f:
        generator = hashlib.sha1(f.read()).hexdigest()
    if not os.path.exists(stamp) or open(stamp).read() != generator:
        subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), work], check=True)
        with open(stamp, "w") as f:
            f.write(generator)
    programs = Programs(arguments.cli, arguments.aho_corasick, arguments.hyperscan,
                        arguments.wine_cli)
    bench = Bench(os.path.abspath(arguments.driver), work, programs)
    bench.one_line_sizes = [int(mib) << 20 for mib in arguments.one_line_mib.split(",")]
    if arguments.options_only:
        bench.measure_options()
    elif arguments.reversible_only:
        if not programs.cli:
            parser.error("--reversible-only needs KESTROVA_CLI")
        bench.measure_reversible(programs.cli)
    elif arguments.trees_only:
        if not programs.cli:
            parser.error("--trees-only needs KESTROVA_CLI")
        bench.measure_trees(programs.cli)
    elif arguments.wine_only:
        if not programs.cli or not programs.wine_cli:
            parser.error("--wine-only needs KESTROVA_CLI and --wine-cli")
        bench.measure_wine(programs.cli)
    elif arguments.one_line_only or arguments.long_rule_only:
        if not programs.cli:
            parser.error("--one-line-only and --long-rule-only need KESTROVA_CLI")
        if arguments.one_line_only:
            bench.measure_one_line(programs.cli)
        if arguments.long_rule_only:
            bench.measure_long_rule(programs.cli)
    else:
        bench.run()


if __name__ == "__main__":
    main()
