#!/bin/bash
# The bash completion of kestrova-cli, sourced into bash and called as bash calls it, with
# COMP_WORDS and COMP_CWORD set: options from the program's --help, the choices of an
# option from the program itself, a folder or a .n2n or .tsv file where the mapper goes,
# wherever the options before it put it, and any file after it. A stand-in program with an
# option and a choice that kestrova-cli lacks shows that both come from the program.
# Usage: bash_completion.sh COMPLETION_SCRIPT KESTROVA_CLI
set -u
script=$(realpath "$1")
cli=$(realpath "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir texts stand-in
touch rules.n2n Upper.TSV notes.txt 'two words.n2n' -- -x.n2n texts/a.txt texts/sub.tsv
cat >stand-in/kestrova-cli <<'EOF'
#!/bin/sh
case $1 in
--help) printf '%s\n' 'usage: kestrova-cli [-R] MAPPER' '' \
    '  -R, --recursive        go into folders' \
    '      --progress=WHEN    show how far it got' ;;
--progress=) echo "Valid arguments are: 'bar', 'count'." >&2 ;;
esac
EOF
chmod +x stand-in/kestrova-cli

source "$script"
[ "$(complete -p kestrova-cli)" = "complete -F _kestrova_cli kestrova-cli" ] ||
    echo "FAIL: the script does not register _kestrova_cli for kestrova-cli"

failures=0
# check PROGRAM EXPECTED WORD...: completing the last WORD, after the others, gives the
# replies EXPECTED, sorted and joined by "|". bash makes a word of each "=" in a line.
check() {
    local program=$1 expected=$2
    shift 2
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=${COMP_WORDS[*]}
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _kestrova_cli kestrova-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local found
    found=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [ "$found" != "$expected" ]; then
        echo "FAIL: kestrova-cli ${*@Q}: '$found', not '$expected'"
        failures=$((failures + 1))
    fi
}

mappers='-x.n2n|Upper.TSV|rules.n2n|stand-in|texts|two words.n2n'
files='-x.n2n|Upper.TSV|notes.txt|rules.n2n|stand-in|texts|two words.n2n'
# Options, and an option's value after "=", as a word of its own or not, or as the next word.
check "$cli" '--reverse|--reversible' --rev
check "$cli" '--format=' --form
check "$cli" '--verbose|--version' rules.n2n --ver
check "$cli" 'n2n|tsv' --format =
check "$cli" 'tsv' --format = t
check "$cli" '--format=tsv' --format=t
check "$cli" 'n2n|tsv' --format ''
check "$cli" 'each|total' --stats = ''
check "$cli" '' --backup = ''
check "$cli" "$files" --out ''
check "$cli" "$files" -vo ''
# The mapper, wherever the options before it leave it.
check "$cli" "$mappers" ''
check "$cli" 'rules.n2n' r
check "$cli" 'texts/sub.tsv' texts/
check "$cli" "$mappers" -r -o out.txt ''
check "$cli" "$mappers" -vo out.txt ''
check "$cli" "$mappers" -ovout.txt ''
check "$cli" "$mappers" --format = tsv ''
check "$cli" "$mappers" --format tsv ''
check "$cli" "$mappers" --stats ''
# After the mapper, any file; after "--", a name that starts with "-" is a file.
check "$cli" "$files" rules.n2n ''
check "$cli" 'texts/a.txt|texts/sub.tsv' rules.n2n texts/
check "$cli" '-x.n2n' -- -
# Options and choices come from the program, the one typed, "~" and all.
check stand-in/kestrova-cli '--recursive' --rec
check stand-in/kestrova-cli 'bar|count' --progress = ''
check stand-in/kestrova-cli '--progress=|--recursive|-R' -
HOME=$folder check '~/stand-in/kestrova-cli' '--recursive' --rec

# Every long option that --help lists is offered, with "=" where it needs its value so, and
# nothing else; --help lists at least the options of today.
listed=$("$cli" --help | sed -n 's/^ \{2,\}\(-., \)\{0,1\}\(--[a-z-]*=\{0,1\}\).*/\2/p')
[ "$(echo "$listed" | wc -l)" -ge 16 ] || echo "FAIL: --help lists only $listed"
check "$cli" "$(echo "$listed" | LC_ALL=C sort | paste -sd '|')" --

[ "$failures" -eq 0 ]
