#!/usr/bin/env bash
# Without a display the desktop tool must say so in one line on standard
# error and end with a nonzero code at once, never wait for a quit message.
#
#   no_display.sh GUI
set -uo pipefail
gui=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# check WHAT ENV...: runs the tool with the environment changes given.
check() {
  local what=$1
  shift
  local rc=0
  env "$@" timeout 20 "$gui" >"$work/out" 2>"$work/err" || rc=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$rc" -eq 0 ] || [ "$rc" -eq 124 ]; then
    echo "FAIL ($what): exit code $rc (124: still running after 20 s)"
    status=1
  elif [ "$lines" -ne 1 ] || ! grep -q "command-line" "$work/err"; then
    echo "FAIL ($what): standard error should be one line naming the command-line tool:"
    cat "$work/err"
    status=1
  else
    echo "ok ($what): exit code $rc: $(cat "$work/err")"
  fi
}

check "no display named" -u DISPLAY -u WAYLAND_DISPLAY
check "empty names" DISPLAY= WAYLAND_DISPLAY=
# A display that nobody serves (nothing listens on so high a number).
check "a display that cannot be opened" -u WAYLAND_DISPLAY DISPLAY=:31987
exit $status
