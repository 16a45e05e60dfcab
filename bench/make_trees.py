"""The many-files inputs: trees of small files cut from the benchmark's text, a mapper that
changes nearly every one of them, and the sed script that makes the same changes.

    python3 make_trees.py TEXT DIRECTORY COUNT...

writes DIRECTORY/tree-COUNT/ for each COUNT: COUNT files of 1 to 20 KiB, a hundred to a
folder, each a run of whole lines from a seeded place in TEXT; and DIRECTORY/tree-rules.n2n
and DIRECTORY/tree-rules.sed. Every run with the same TEXT writes the same bytes.

The mapper turns eight common words into capitals wherever they stand ("the" into "THE").
No search line's first letter is any other letter of a search line, so no two matches can
overlap, and the capitals of a replacement are in no search line: sed's one substitution
after another then gives exactly the mapper's result.
"""

import os
import random
import sys

SEED = 20270104
SMALLEST = 1 << 10
LARGEST = 20 << 10
FILES_A_FOLDER = 100
WORDS = ("the", "and", "of", "is", "in", "be", "by", "on")


def check_words():
    firsts = {word[0] for word in WORDS}
    inner = {letter for word in WORDS for letter in word[1:]}
    if firsts & inner:
        sys.exit("the words' first letters %s are inside others" % sorted(firsts & inner))


def write_rules(directory):
    with open(os.path.join(directory, "tree-rules.n2n"), "wb") as f:
        for word in WORDS:
            f.write(("%s\r\n%s\r\n" % (word, word.upper())).encode("ascii"))
    with open(os.path.join(directory, "tree-rules.sed"), "w") as f:
        for word in WORDS:
            f.write("s/%s/%s/g\n" % (word, word.upper()))


def write_tree(text, directory, count):
    rng = random.Random(SEED + count)
    tree = os.path.join(directory, "tree-%d" % count)
    for number in range(count):
        folder = os.path.join(tree, "d%03d" % (number // FILES_A_FOLDER))
        os.makedirs(folder, exist_ok=True)
        start = text.index(b"\n", rng.randrange(len(text) - 2 * LARGEST)) + 1
        end = text.index(b"\n", start + rng.randrange(SMALLEST, LARGEST - 200)) + 1
        with open(os.path.join(folder, "f%05d.txt" % number), "wb") as f:
            f.write(text[start:end])


def main(text_path, directory, counts):
    check_words()
    with open(text_path, "rb") as f:
        text = f.read()
    os.makedirs(directory, exist_ok=True)
    write_rules(directory)
    for count in counts:
        write_tree(text, directory, count)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], [int(count) for count in sys.argv[3:]])
