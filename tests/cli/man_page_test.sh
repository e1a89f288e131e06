#!/usr/bin/env bash
# The manual page stays true to the tool: every command and every option
# that `g00kit --help` and `g00kit COMMAND --help` list is in it, its version
# is the project's, and man renders it without a warning.
#
#   man_page_test.sh G00KIT PAGE VERSION
set -euo pipefail
tool=$1 page=$2 version=$3
failures=0
problem() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The page's text with roff's escapes for dashes and fonts undone.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(aq/'"'"'/g' "$page")

grep -q "^\.TH G00KIT 1 \"[0-9-]*\" \"g00kit $version\"" "$page" || problem "the page's header does not name g00kit $version"

commands=$("$tool" --help | awk '$1 == "g00kit" && $2 !~ /^-/ { print $2 }')
[ -n "$commands" ] || problem "no command found in the help"
for command in $commands; do
  grep -qx "\.B $command" <<<"$text" || problem "command $command has no entry (.B $command)"
  # Every option of the command, short and long, as the help spells them.
  options=$("$tool" "$command" --help | awk '/^  (-|    --)/ {
      sub(/^ +/, ""); split($0, columns, /   */); count = split(columns[1], names, /, /)
      for (i = 1; i <= count; i++) { name = names[i]; sub(/[= ].*/, "", name); print name } }')
  for option in $options; do
    grep -qE -- "(^|[^-a-z0-9])$option([^-a-z0-9]|$)" <<<"$text" || problem "option $option of $command is not in the page"
  done
done

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || problem "man warns: $warnings"
else
  echo "man is not installed: the page was not rendered"
fi

[ "$failures" -eq 0 ] || exit 1
echo PASS
