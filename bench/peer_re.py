"""A peer of the exchange engine in Python: one re alternation of the escaped search lines
in rule order, which re tries leftmost-first as the engine does, and a dictionary from each
search line to the replacement of its first rule.

    python3 peer_re.py forward|reverse MAPPER TARGET OUTPUT
"""

import re
import sys


def read_rules(mapper, forward):
    """The (search, replacement) pairs of a mapper, in file order."""
    mapper = mapper.split(b"\0", 1)[0]
    rules, first = [], None
    for line in re.split(rb"[\r\n]+", mapper):
        if not line:
            continue
        if line.startswith(b" "):
            if first is not None:
                sys.exit("corrupt mapper")
            continue
        line = line.rstrip(b" ")
        if first is None:
            first = line
            continue
        rules.append((first, line) if forward else (line, first))
        first = None
    if first is not None:
        sys.exit("corrupt mapper")
    return rules


def main(direction, mapper_path, target_path, output_path):
    with open(mapper_path, "rb") as f:
        rules = read_rules(f.read(), direction == "forward")
    with open(target_path, "rb") as f:
        text = f.read()
    if rules:
        replacement = {}
        for search, replace in rules:
            replacement.setdefault(search, replace)
        pattern = re.compile(b"|".join(re.escape(search) for search, _ in rules))
        text = pattern.sub(lambda match: replacement[match.group(0)], text)
    with open(output_path, "wb") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
