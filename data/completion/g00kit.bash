# bash completion for g00kit. The commands and options are read from the
# tool's own help, so they stay true as options are added: a value shown as
# "a|b|c" completes to those words, DIR to folders, FILE (or FILE|DIR) to
# files and folders.

# Prints "NAME VALUE" for each option of command $2 of tool $1 (VALUE empty
# for an option without one).
_g00kit_options()
{
    "$1" "$2" --help 2>/dev/null | awk '
        /^  (-|    --)/ {
            sub(/^ +/, "")
            split($0, columns, /   */)
            count = split(columns[1], names, /, /)
            for (i = 1; i <= count; i++) {
                name = names[i]; value = ""
                if (name ~ /=/) { value = substr(name, index(name, "=") + 1); name = substr(name, 1, index(name, "=") - 1) }
                else if (name ~ / /) { value = substr(name, index(name, " ") + 1); name = substr(name, 1, index(name, " ") - 1) }
                if (value == "" && i < count && names[count] ~ /=/) value = substr(names[count], index(names[count], "=") + 1)
                print name, value
            }
        }'
}

# Adds each line read as one offer (names may hold spaces).
_g00kit_add()
{
    local line
    while IFS= read -r line; do COMPREPLY+=("$line"); done
}

_g00kit()
{
    local tool=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        local commands
        commands=$("$tool" --help 2>/dev/null | awk '$1 == "g00kit" && $2 !~ /^-/ { print $2 }')
        _g00kit_add < <(compgen -W "$commands --help --version" -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]} options value name
    options=$(_g00kit_options "$tool" "$command")

    # With '=' among the word breaks (bash's default), "--format=b" comes as
    # the words "--format", "=" and "b".
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The value of the option before, unless it was given with "=".
    if [[ $prev == -* && ($cur != -* || $cur == -) ]]; then
        value=$(awk -v want="$prev" '$1 == want { print $2 }' <<<"$options")
        if [[ -n $value ]]; then
            case $value in
                DIR) _g00kit_add < <(compgen -d -- "$cur") ;;
                *FILE*) _g00kit_add < <(compgen -f -- "$cur") ;;
                *'|'*) _g00kit_add < <(compgen -W "${value//|/ }" -- "$cur") ;;
            esac
            return
        fi
    fi
    if [[ $cur == --*=* ]]; then
        name=${cur%%=*}
        value=$(awk -v want="$name" '$1 == want { print $2 }' <<<"$options")
        case $value in
            DIR) _g00kit_add < <(compgen -d -P "$name=" -- "${cur#*=}") ;;
            *FILE*) _g00kit_add < <(compgen -f -P "$name=" -- "${cur#*=}") ;;
            *'|'*) _g00kit_add < <(compgen -W "${value//|/ }" -P "$name=" -- "${cur#*=}") ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        _g00kit_add < <(compgen -W "$(awk '{ print $1 }' <<<"$options")" -- "$cur")
        return
    fi
    # Operands: sources and folders (and, for thumbnail, any output name).
    _g00kit_add < <(compgen -d -- "$cur"; compgen -f -X '!*.[gG]00' -- "$cur")
    if [[ $command == thumbnail ]]; then
        _g00kit_add < <(compgen -f -X '!*.png' -- "$cur")
    fi
    return 0
}
complete -o filenames -F _g00kit g00kit
