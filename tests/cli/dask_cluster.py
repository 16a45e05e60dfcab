"""The README's Dask recipe, run as written on a cluster of this machine.

A scheduler and two workers listen on 127.0.0.1, with the built kestrova-cli on the workers'
PATH. The README's code replaces a set of files in place, spread over the workers, and
rewrites one large file cut after line ends into blocks, each block through kestrova-cli on
its standard input; the files and the blocks' results in order are byte for byte what one
local run gives. The scheduler and the workers are stopped by their process ids, also when
a check fails.

Usage: /usr/bin/python3 dask_cluster.py README KESTROVA_CLI
Run by Debian's python3, whose python3-distributed scripts/setup installs.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from dask.bytes import read_bytes
    from distributed import Client
except ImportError as error:
    sys.exit(f"FAIL: {error}; scripts/setup installs python3-distributed")

RULES = b"colour\ncolor\ncentre\ncenter\ngrey\ngray\n"
# Each with matches but the last; CR LF and LF line ends, and a last line without one.
TARGETS = {
    "one.txt": b"the colour of the centre\r\ngrey\n",
    "two.txt": b"a grey colour without a line end",
    "three.txt": b"".join(b"%d: colourful centre, grey\n" % i for i in range(1000)),
    "none.txt": b"nothing to change\n",
}
# The blocks' size, in bytes, for a large file of about 1.2 MB: some twenty blocks.
BLOCKSIZE = 64 * 1024


def recipe_from(readme):
    """The code of the first Python block of the README's many-machines section."""
    with open(readme, encoding="utf-8") as source:
        text = source.read()
    section = text[text.index("### Many cores, many machines"):]
    return re.search(r"```python\n(.*?)\n```", section, re.DOTALL).group(1)


def start(arguments, log, environment):
    return subprocess.Popen([sys.executable, "-m", *arguments], stdin=subprocess.DEVNULL,
                            stdout=log, stderr=subprocess.STDOUT, env=environment)


def stop(processes):
    for process in processes:
        process.terminate()
    for process in processes:
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_for_file(path, processes, seconds):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if any(process.poll() is not None for process in processes):
            sys.exit("FAIL: the scheduler ended before it was ready")
        if time.monotonic() > deadline:
            sys.exit("FAIL: the scheduler did not write its address")
        time.sleep(0.1)


def check(run, recipe, cli, folder):
    with open(os.path.join(folder, "rules.n2n"), "wb") as mapper:
        mapper.write(RULES)
    mapper = mapper.name
    for where in ("local", "cluster"):
        os.mkdir(os.path.join(folder, where))
        for name, content in TARGETS.items():
            with open(os.path.join(folder, where, name), "wb") as target:
                target.write(content)

    def files(where):
        return [os.path.join(folder, where, name) for name in TARGETS]

    subprocess.run([cli, "-i", mapper, *files("local")], check=True)
    recipe["rewrite_files"](run, mapper, files("cluster"))
    for local, cluster in zip(files("local"), files("cluster")):
        with open(local, "rb") as expected, open(cluster, "rb") as found:
            if found.read() != expected.read():
                sys.exit(f"FAIL: {cluster} differs from a local run")
    if open(files("local")[0], "rb").read() == TARGETS["one.txt"]:
        sys.exit("FAIL: the local run changed nothing")

    large = os.path.join(folder, "large.txt")
    with open(large, "wb") as target:
        for i in range(30000):
            target.write(b"%d: grey colour, the centre%s" % (i, b"\n" if i % 3 else b"\r\n"))
        target.write(b"the last colour")
    _, [blocks] = read_bytes(large, delimiter=b"\n", blocksize=BLOCKSIZE)
    if len(blocks) < 10:
        sys.exit(f"FAIL: the large file is cut into {len(blocks)} blocks only")
    expected = subprocess.run([cli, mapper, large], stdout=subprocess.PIPE, check=True).stdout
    found = recipe["rewrite_large_file"](run, mapper, large, blocksize=BLOCKSIZE)
    if found != expected:
        sys.exit("FAIL: the blocks' results differ from a local run")


def main():
    readme, cli = sys.argv[1], os.path.realpath(sys.argv[2])
    recipe = {}
    exec(recipe_from(readme), recipe)
    folder = tempfile.mkdtemp()
    # The workers find kestrova-cli on their PATH, as on a real cluster; this process does
    # not, so a result can only have come from them. HOME keeps Dask's files in the folder.
    environment = dict(os.environ, HOME=folder,
                       PATH=os.path.dirname(cli) + os.pathsep + "/usr/bin:/bin")
    address = os.path.join(folder, "scheduler.json")
    processes = []
    try:
        with open(os.path.join(folder, "cluster.log"), "wb") as log:
            processes.append(start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                    "--port", "0", "--no-dashboard", "--scheduler-file",
                                    address], log, environment))
            wait_for_file(address, processes, 60)
            for k in range(2):
                processes.append(start([
                    "distributed.cli.dask_worker", "--scheduler-file", address, "--host",
                    "127.0.0.1", "--no-nanny", "--nthreads", "2", "--no-dashboard",
                    "--local-directory", os.path.join(folder, f"worker-{k}")
                ], log, environment))
            with Client(scheduler_file=address, timeout=60) as run:
                run.wait_for_workers(2, timeout=60)
                check(run, recipe, cli, folder)
    except BaseException:
        with open(os.path.join(folder, "cluster.log"), encoding="utf-8",
                  errors="replace") as log:
            sys.stderr.write(log.read())
        raise
    finally:
        stop(processes)
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
