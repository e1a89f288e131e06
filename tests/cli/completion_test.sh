#!/usr/bin/env bash
# The shell completions against the real tool: what bash offers for a table
# of command lines, and the option specs zsh builds from the same help.
#
#   completion_test.sh G00KIT DATA_FOLDER
set -euo pipefail
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir one" "$work/dir two"
touch "$work/a.g00" "$work/B.G00" "$work/notes.txt" "$work/pic.png"
cd "$work"
failures=0

# shellcheck source=/dev/null
source "$data/completion/g00kit.bash"

# check "WORD|WORD|..." "EXPECTED": the words of the line ("" last for a new
# word), and the offers, sorted, one space apart.
check() {
  local IFS='|'
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *'|' ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$tool
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  unset IFS
  _g00kit
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$2" ]]; then
    echo "FAIL bash [$1]: got '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

commands=$("$tool" --help | awk '$1 == "g00kit" && $2 !~ /^-/ { print $2 }' | sort | tr '\n' ' ')
for command in convert info thumbnail; do
  [[ " $commands" == *" $command "* ]] || { echo "FAIL: the help lists no command $command"; failures=$((failures + 1)); }
done
check "g00kit|" "--help --version ${commands% }"
check "g00kit|th" "thumbnail"
check "g00kit|convert|--f" "--files-from --format"
check "g00kit|convert|-f|" "bmp png"
check "g00kit|convert|--format|=|" "bmp png"
check "g00kit|convert|--format|=|p" "png"
check "g00kit|convert|--format=b" "--format=bmp"
check "g00kit|convert|--no" "--no-clobber"
check "g00kit|convert|-o|dir" "dir one dir two"
check "g00kit|convert|--output=dir" "--output=dir one --output=dir two"
check "g00kit|info|--files-from|n" "notes.txt"
check "g00kit|info|--j" "--json"
check "g00kit|info|-j" ""
check "g00kit|thumbnail|--s" "--size"
check "g00kit|encode|--like|n" "notes.txt"
check "g00kit|encode|--type|=|" "0 1 2 auto"
check "g00kit|thumbnail|-s|" ""
check "g00kit|convert|" "B.G00 a.g00 dir one dir two"
check "g00kit|thumbnail|a.g00|" "B.G00 a.g00 dir one dir two pic.png"

if command -v zsh >/dev/null; then
  specs=$(zsh -c '
    setopt extendedglob
    _arguments() { print -l -- "$@" }
    source <(sed "\$d" "$1/completion/_g00kit")
    words=("$2" convert ""); CURRENT=3; _g00kit' zsh "$data" "$tool")
  for spec in '(-f --format)--format=[output format, in any case (default png)]:value:(png bmp)' \
              '(-f --format)-f+[output format, in any case (default png)]:value:(png bmp)' \
              '(-o --output)--output=[output folder (default conv), created when missing]:folder:_files -/' \
              '(-0 --null)-0[the names in --files-from end in NUL bytes, not]' \
              '(--no-clobber)--no-clobber[keep an output file that exists, and count its]'; do
    if ! grep -qxF -- "$spec" <<<"$specs"; then
      echo "FAIL zsh: no spec '$spec' in:"
      echo "$specs"
      failures=$((failures + 1))
    fi
  done
else
  echo "zsh is not installed: its completion was not tried"
fi

[ "$failures" -eq 0 ] || exit 1
echo PASS
