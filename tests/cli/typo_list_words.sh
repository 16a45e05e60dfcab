#!/bin/sh
# A real typo list, Debian's codespell dictionary, as a .tsv mapper with -w over a copy of the
# Python standard library's modules and a file of planted misspellings: every file comes out
# exactly as an independent reference gives it, which replaces each whole word that is a
# misspelling and nothing inside longer words. Without -w the same list damages words.
# Debian's own Python is named, whatever else comes first on PATH, since the dictionary is
# its package's.
# Usage: typo_list_words.sh KESTROVA_CLI
set -eu
cli=$1
dictionary=$(/usr/bin/python3 -c 'import codespell_lib, os
print(os.path.join(os.path.dirname(codespell_lib.__file__), "data", "dictionary.txt"))')
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# The entries whose misspelling is small letters only and that suggest one fix, in the
# dictionary's order ("abandonned->abandoned"; "adn->and, adn," suggests two and is left out).
/usr/bin/python3 - "$dictionary" <<'PY'
import re, sys
with open(sys.argv[1], encoding="utf-8") as source, \
        open("typos.tsv", "w", encoding="utf-8", newline="\n") as mapper:
    mapper.write("# codespell's single-fix entries\n")
    for line in source:
        typo, _, fix = line.rstrip("\n").partition("->")
        if re.fullmatch(r"[a-z]+", typo) and fix and "," not in fix and "\\" not in fix:
            mapper.write(typo + "\t" + fix + "\n")
PY

mkdir tree
stdlib=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')
cp "$stdlib"/*.py tree/
# Misspellings as whole words, beside punctuation and UTF-8, at a line's ends, and inside
# longer words, where they must stay.
printf 'teh start\nrecieve, acheive; "wich" \xe2\x80\x9cseperate\xe2\x80\x9d\n' >tree/planted.txt
printf 'caf\xc3\xa9 arguement\xc3\xa9 untill_ untill1 xuntill ended untill\n' >>tree/planted.txt
cp -R tree reference

# The reference: each run of word characters (Unicode letters, digits and _ as Python's \w
# takes them, which is what a misspelling of small letters alone can match whole) that is a
# misspelling gives way to the fix of its first entry.
/usr/bin/python3 - <<'PY'
import glob, re
fixes = {}
with open("typos.tsv", encoding="utf-8") as mapper:
    for line in mapper:
        if not line.startswith("#"):
            typo, fix = line.rstrip("\n").split("\t")
            fixes.setdefault(typo, fix)
for path in glob.glob("reference/*"):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(re.sub(r"\w+", lambda m: fixes.get(m.group(0), m.group(0)), text))
PY

"$cli" -w -i typos.tsv tree/*
diff -r reference tree
# The list changed modules of the library as well as the planted misspellings.
changed=0
for file in tree/*.py; do
    cmp -s "$file" "$stdlib/${file#tree/}" || changed=$((changed + 1))
done
[ "$changed" -gt 0 ]
grep -q '^the start' tree/planted.txt

# Without -w the same list changes words inside longer ones, which the reference does not.
cp -R reference plain
cp "$stdlib"/*.py plain/
cp reference/planted.txt plain/planted.txt
"$cli" -i typos.tsv plain/*
if diff -rq reference plain >/dev/null; then exit 1; fi
