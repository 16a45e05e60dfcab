"""The benchmark's inputs: an English-like text and mappers of 16, 1,000 and 50,000 rules.

Everything is drawn from one seeded generator, so every run writes the same bytes:

    python3 make_inputs.py DIRECTORY

writes DIRECTORY/text.txt (32 MiB) and DIRECTORY/rules-N.n2n for each rule count.

The words follow a Zipf law over a vocabulary of common English words and made-up ones of
English syllables, in capitalised sentences with punctuation, wrapped at 72 columns, in
paragraphs. A mapper's search lines are 2 to 12 bytes: mostly words of the vocabulary, some
word fragments, two-word phrases and capitalised words; a few are a prefix of a later rule's
search line. The replacements are words of the vocabulary too, so that Reverse finds matches
as well. Lines end in CR LF, and comment lines head the mapper and its sections.
"""

import itertools
import math
import os
import random
import sys

TEXT_BYTES = 32 << 20
RULE_COUNTS = (16, 1000, 50000)
SEED = 20261222

COMMON_WORDS = """the of and to a in is that it was for on are as with his they at be this
from have or by one had not but what all were when we there can an your which their said if
do will each about how up out them then she many some so these would other into has more her
two like him see time could no make than first been its who now people my made over did down
only way find use may water long little very after words called just where most know get
through back much before go good new write our used me man too any day same right look think
also around another came come work three word must because does part even place well such
here take why things help put years different away again off went old number great tell men
say small every found still between name should home big give air line set own under read
last never us left end along while might next sound below saw something thought both few
those always looked show large often together asked house don world going want school
important until form food keep children feet land side without boy once animals life enough
took sometimes four head above kind began almost live page got earth need far hand high year
mother light parts country father let night following picture being study second eyes soon
times story boys since white days ever paper hard near sentence better best across during
today others however sure means knew try told young miles sun ways thing whole hear example
heard several change answer room sea against top turned learn point city play toward five
using himself usually""".split()

ONSETS = ("b bl br c ch cl cr d dr f fl fr g gl gr h j k l m n p pl pr qu r s sc sh sk sl sm "
          "sn sp st str sw t th tr tw v w wh y z").split()
VOWELS = "a e i o u a e i o ea ee ai oa ou ie y".split()
CODAS = ("", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ng", "ck", "rt", "ll", "nt",
         "sh", "th", "ve", "ce", "te", "re", "se", "ne", "ght", "x")
ENDINGS = ("", "", "", "", "s", "ed", "ing", "er", "ly", "tion", "ness", "ment", "able")


def made_up_word(rng):
    syllables = rng.choice((1, 1, 2, 2, 2, 3))
    word = "".join(rng.choice(ONSETS) + rng.choice(VOWELS) + rng.choice(CODAS)
                   for _ in range(syllables))
    return word + rng.choice(ENDINGS)


def vocabulary(rng, size):
    words = list(dict.fromkeys(COMMON_WORDS))
    seen = set(words)
    while len(words) < size:
        word = made_up_word(rng)
        if 2 <= len(word) <= 12 and word not in seen:
            seen.add(word)
            words.append(word)
    return words


def zipf_weights(count):
    return list(itertools.accumulate(1.0 / (rank + 2.7) for rank in range(count)))


def write_text(rng, words, path):
    weights = zipf_weights(len(words))
    parts, size, column = [], 0, 0
    while size < TEXT_BYTES:
        for _ in range(rng.randint(3, 8)):
            sentence = rng.choices(words, cum_weights=weights, k=rng.randint(4, 20))
            sentence[0] = sentence[0].capitalize()
            for i in range(1, len(sentence) - 1):
                if rng.random() < 0.08:
                    sentence[i] += ","
            sentence[-1] += rng.choice(".......?!;")
            for word in sentence:
                if column + 1 + len(word) > 72:
                    parts.append("\n")
                    column = 0
                elif column > 0:
                    parts.append(" ")
                    column += 1
                parts.append(word)
                column += len(word)
                size += len(word) + 1
        parts.append("\n\n")
        column = 0
    text = "".join(parts).encode("ascii")[:TEXT_BYTES]
    with open(path, "wb") as f:
        f.write(text)


def search_line(rng, word, words, weights):
    """A search line made from `word`: mostly the word, else a fragment of it, a phrase that
    it begins, or the word capitalised."""
    kind = rng.random()
    if kind < 0.15 and len(word) >= 5:
        start = rng.randrange(len(word) - 3)
        return word[start:start + rng.randint(3, min(6, len(word) - start))]
    if kind < 0.25:
        phrase = word + " " + rng.choices(words, cum_weights=weights)[0]
        return phrase if len(phrase) <= 12 else word
    if kind < 0.30:
        return word.capitalize()
    return word


def weighted_order(rng, words, weights):
    """The words in a random order in which each comes the earlier the more frequent it is
    (weighted sampling without replacement)."""
    previous, keys = 0.0, []
    for word, cumulative in zip(words, weights):
        # The key u ** (1 / weight), compared through its logarithm, which does not underflow.
        keys.append((math.log(1.0 - rng.random()) / (cumulative - previous), word))
        previous = cumulative
    return [word for _, word in sorted(keys, reverse=True)]


def longer_first(lines, made_from):
    """The lines reordered so that a line comes before those that begin it, as a careful
    author writes rules; a line made on purpose from an earlier one (its index in
    `made_from`) stays behind that one. Lines keep their places otherwise: a line and all
    that begin it gather at the place of the first of them."""
    position = {line: i for i, line in enumerate(lines)}

    def family(line):
        return min(position[line[:n]] for n in range(1, len(line) + 1) if line[:n] in position)

    def key(i):
        if i in made_from:
            return (family(lines[made_from[i]]), 1, i)
        return (family(lines[i]), 0, -len(lines[i]), i)

    return [lines[i] for i in sorted(range(len(lines)), key=key)]


def write_mapper(rng, words, count, path):
    # Search lines are drawn from the more frequent words first, so that every mapper finds
    # work in the text; replacements are other words, each used once. Both sides are in the
    # order a careful author would give them, so that Reverse meets as few rules that can
    # never win as Forward does.
    weights = zipf_weights(len(words))
    order = weighted_order(rng, words, weights)
    searches, seen, longer, made_from = [], set(), [], {}
    drawn = 0
    while len(searches) < count:
        on_purpose = bool(longer) and rng.random() < 0.5
        if on_purpose:
            origin, search = longer.pop(rng.randrange(len(longer)))
        else:
            if drawn == 10 * len(order):
                sys.exit("cannot make %d rules from the vocabulary" % count)
            search = search_line(rng, order[drawn % len(order)], words, weights)
            drawn += 1
        if not 2 <= len(search) <= 12 or search in seen:
            continue
        if on_purpose:
            made_from[len(searches)] = origin
        seen.add(search)
        searches.append(search)
        # Some search lines get a longer one made from them, for a later rule that they
        # then always beat.
        if not on_purpose and len(search) <= 8 and rng.random() < 0.05:
            longer.append((len(searches) - 1,
                           search + rng.choice(("s", "ing", "ed", "er", " the", "ly"))))
    replacements = [word for word in weighted_order(rng, words, weights) if len(word) >= 2]
    rules = list(zip(longer_first(searches, made_from),
                     longer_first(replacements[:count], {})))
    lines = [" Benchmark mapper of %d rules." % count, " Lines end in CR LF."]
    for number, (search, replacement) in enumerate(rules):
        if number % 100 == 0:
            lines.append(" Rules %d to %d." % (number + 1, min(number + 100, count)))
        lines += [search, replacement]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def main(directory):
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(SEED)
    words = vocabulary(rng, 80000)
    write_text(rng, words, os.path.join(directory, "text.txt"))
    for count in RULE_COUNTS:
        write_mapper(rng, words, count, os.path.join(directory, "rules-%d.n2n" % count))


if __name__ == "__main__":
    main(sys.argv[1])
