# Bash completion for kestrova-cli: its options, the values that an option chooses among,
# the mapper (a folder or a .n2n or .tsv file) where the first operand goes, and file names
# for the rest. The options are read from the program's own --help each time, and an
# option's choices from the message that refuses an empty one, so that a new option or
# choice is completed without a change here. bash-completion loads this file by the
# program's name; it needs nothing of bash-completion's own.

# Fills the arrays of _kestrova_cli: _kestrova_cli_long (the long names without "--"),
# _kestrova_cli_letters (the one-letter forms, as "o:output"), _kestrova_cli_value (for each
# long name: "none", "optional", "needed" or, where the help joins the value with "=",
# "needed=") and _kestrova_cli_placeholder (the value's name, such as OUT), from the option
# lines of "PROGRAM --help": "  -o, --output OUT", "      --format=FORMAT",
# "  -b, --backup[=SUFFIX]".
_kestrova_cli_read_help() {
    local program=$1 line
    local names='^ +(-([[:alnum:]]), +)?--([[:alnum:]][[:alnum:]-]*)'
    local value='(\[=([[:upper:]]+)\]|=([[:upper:]]+)| ([[:upper:]]+))?( |$)'
    local pattern=$names$value
    _kestrova_cli_long=() _kestrova_cli_letters=() _kestrova_cli_value=()
    _kestrova_cli_placeholder=()
    while IFS= read -r line; do
        [[ $line =~ $pattern ]] || continue
        local letter=${BASH_REMATCH[2]} name=${BASH_REMATCH[3]}
        _kestrova_cli_long+=("$name")
        if [[ -n ${BASH_REMATCH[5]} ]]; then
            _kestrova_cli_value+=(optional)
            _kestrova_cli_placeholder+=("${BASH_REMATCH[5]}")
        elif [[ -n ${BASH_REMATCH[6]} ]]; then
            _kestrova_cli_value+=(needed=)
            _kestrova_cli_placeholder+=("${BASH_REMATCH[6]}")
        elif [[ -n ${BASH_REMATCH[7]} ]]; then
            _kestrova_cli_value+=(needed)
            _kestrova_cli_placeholder+=("${BASH_REMATCH[7]}")
        else
            _kestrova_cli_value+=(none)
            _kestrova_cli_placeholder+=("")
        fi
        [[ -n $letter ]] && _kestrova_cli_letters+=("$letter:$name")
    done < <("$program" --help 2>/dev/null)
}

# The index in _kestrova_cli_long of the option that WORD names ("--out" names --output, as
# the program reads a long option), or nothing when it names none or several.
_kestrova_cli_find_long() {
    local word=${1#--} k found=
    for k in "${!_kestrova_cli_long[@]}"; do
        [[ ${_kestrova_cli_long[k]} == "$word" ]] && { echo "$k"; return; }
        if [[ ${_kestrova_cli_long[k]} == "$word"* ]]; then
            [[ -n $found ]] && return
            found=$k
        fi
    done
    echo "$found"
}

# The index of the option that the letter LETTER stands for, or nothing.
_kestrova_cli_find_letter() {
    local entry
    for entry in "${_kestrova_cli_letters[@]}"; do
        if [[ ${entry%%:*} == "$1" ]]; then
            _kestrova_cli_find_long "${entry#*:}"
            return
        fi
    done
}

# Whether the word WORD, an option on its own, takes the next word as its value: a long
# option that needs one, or a group of letters whose last needs one ("-vo OUT"), since a
# letter before the last that needs one takes the rest of the group.
_kestrova_cli_takes_next() {
    local word=$1 k i
    if [[ $word == --* ]]; then
        k=$(_kestrova_cli_find_long "$word")
        [[ -n $k && ${_kestrova_cli_value[k]} == needed* ]]
        return
    fi
    for ((i = 1; i < ${#word}; i++)); do
        k=$(_kestrova_cli_find_letter "${word:i:1}")
        if [[ -n $k && ${_kestrova_cli_value[k]} == needed* ]]; then
            ((i == ${#word} - 1))
            return
        fi
    done
    return 1
}

# Adds to COMPREPLY the names under PREFIX: all of them, or with "mapper" only folders and
# .n2n and .tsv files, in any letter case.
_kestrova_cli_files() {
    local prefix=$1 kind=$2 name
    compopt -o filenames 2>/dev/null
    while IFS= read -r name; do
        if [[ $kind != mapper || -d $name || ${name,,} == *.n2n || ${name,,} == *.tsv ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(compgen -f -- "$prefix")
}

# Adds to COMPREPLY the values under PREFIX of the long option at index K: the choices that
# the program lists when it refuses an empty value, else file names for a value named OUT or
# FILE, else nothing.
_kestrova_cli_values() {
    local program=$1 k=$2 prefix=$3 choices
    choices=$("$program" "--${_kestrova_cli_long[k]}=" 2>&1 >/dev/null |
        sed -n "s/^Valid arguments are: //p" | tr -d "',.")
    if [[ -n $choices ]]; then
        COMPREPLY+=($(compgen -W "$choices" -- "$prefix"))
    elif [[ ${_kestrova_cli_placeholder[k]} =~ ^(OUT|FILE)$ ]]; then
        _kestrova_cli_files "$prefix" all
    fi
}

_kestrova_cli() {
    # The program as typed, which bash has not yet expanded a leading "~" of.
    local program=${COMP_WORDS[0]/#\~/$HOME} cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]} k i
    local -a _kestrova_cli_long _kestrova_cli_letters _kestrova_cli_value
    local -a _kestrova_cli_placeholder
    COMPREPLY=()
    _kestrova_cli_read_help "$program"

    # "--format=t": the value after "=", which bash splits into words of their own where
    # COMP_WORDBREAKS holds "=", as it does unless told otherwise.
    local option= prefix=
    if [[ $cur == = && ${COMP_WORDS[cword - 1]} == --* ]]; then
        option=${COMP_WORDS[cword - 1]}
    elif ((cword > 1)) && [[ ${COMP_WORDS[cword - 1]} == = &&
        ${COMP_WORDS[cword - 2]} == --* ]]; then
        option=${COMP_WORDS[cword - 2]} prefix=$cur
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} prefix=${cur#*=}
    fi
    if [[ -n $option ]]; then
        k=$(_kestrova_cli_find_long "$option")
        [[ -n $k ]] || return 0
        _kestrova_cli_values "$program" "$k" "$prefix"
        # Where "=" is not a word of its own, each value is offered with its option.
        if [[ $cur == --*=* ]]; then
            COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
        fi
        return 0
    fi

    # The words before this one: where the options end, whether the last one takes this
    # word as its value, and how many operands come before it.
    local operands=0 ended= word
    for ((i = 1; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $ended || $word == - || $word != -* ]]; then
            operands=$((operands + 1))
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ ${COMP_WORDS[i + 1]} == = ]]; then
            i=$((i + 2))
        elif _kestrova_cli_takes_next "$word"; then
            if ((i + 1 == cword)); then
                if [[ $word == --* ]]; then
                    k=$(_kestrova_cli_find_long "$word")
                    _kestrova_cli_values "$program" "$k" "$cur"
                else
                    _kestrova_cli_files "$cur" all
                fi
                return 0
            fi
            i=$((i + 1))
        fi
    done

    if [[ -z $ended && $cur == -* ]]; then
        local words=() entry
        for k in "${!_kestrova_cli_long[@]}"; do
            if [[ ${_kestrova_cli_value[k]} == needed= ]]; then
                words+=("--${_kestrova_cli_long[k]}=")
            else
                words+=("--${_kestrova_cli_long[k]}")
            fi
        done
        for entry in "${_kestrova_cli_letters[@]}"; do
            words+=("-${entry%%:*}")
        done
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "${words[*]}" -- "$cur"))
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi
    if ((operands == 0)); then
        _kestrova_cli_files "$cur" mapper
    else
        _kestrova_cli_files "$cur" all
    fi
}

complete -F _kestrova_cli kestrova-cli
