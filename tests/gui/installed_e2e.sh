#!/usr/bin/env bash
# The desktop tool as the package installs it, started by an ordinary user
# from the desktop's menu: the package is unpacked into a scratch root whose
# bin/ the user may not write to, and the user, with a home of their own and
# no session bus (a plain X session), converts a sample through the real
# open-file chooser. The image must appear, byte-equal to the installed
# command-line tool's BMP, in the user's pictures folder; a copy of the tool
# in a folder of the user's own must still write conv/ beside itself; and
# the toolkit must have nothing to say on the terminal.
#
#   installed_e2e.sh DEB SAMPLE
#
# Run as root (as CI is), it makes an ordinary user for the test and removes
# it afterwards; run by anyone else, that user is the ordinary one. Exits 77
# (skipped) when the virtual X server or the scripted user is not installed.
# Every wait polls with a time limit; none relies on a delay.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  for tool in xvfb-run xauth xdotool xclip xwd convert dpkg-deb setpriv; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$(realpath "$1")" "$(realpath "$2")"
fi
deb=$2 sample=$3

work=$(mktemp -d)
chmod 755 "$work" # the user must reach the tool and their home
artifacts=$work/artifacts
mkdir -p "$artifacts"
source "$(dirname "$0")/scripted_user.sh"

user=
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$user" ]; then userdel "$user" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step "the package, installed into a scratch root the user may not write to"
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
# Unpacked by root, the folder is root's; by anyone else, theirs, until its
# write bits are taken away.
chmod a-w "$bin"
home=$work/home
mkdir -p "$home"
if [ "$(id -u)" = 0 ]; then
  user=g00kit-e2e-$$
  useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user"
  become="setpriv --reuid=$user --regid=$user --init-groups --"
else
  become=
fi
cp "$sample" "$home/badge.g00"
"$bin/g00kit" convert -q -f bmp -o "$work/ref" "$home/badge.g00"
[ -f "$work/ref/badge.bmp" ] || fail "the installed g00kit wrote no BMP"
cp "${XAUTHORITY:?xvfb-run sets it}" "$home/.Xauthority"
if [ -n "$user" ]; then chown -R "$user:$user" "$home"; fi
chmod 700 "$home"

# start_as PROGRAM: starts it as the user, in the user's session: their
# home, the display and nothing else (no session bus, no settings backend
# chosen, no runtime folder), as a plain X session has it.
start_as() {
  gui=$work/launch
  {
    echo '#!/bin/sh'
    echo "exec env -i PATH=/usr/bin:/bin HOME='$home' LANG=C.UTF-8 DISPLAY='$DISPLAY' \\"
    echo "  XAUTHORITY='$home/.Xauthority' $become '$1'"
  } >"$gui"
  chmod 755 "$gui"
  start_app
}
close_app() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+F4
  wait_exit
  [ "$rc" = 0 ] || fail "exit code $rc after Alt+F4"
}
same_file() { [ -f "$2" ] && cmp -s "$1" "$2"; }
unset GTK_CSD # the control positions assume no title bar inside the window
pictures=$home/Pictures/g00kit

step "the installed tool converts into the user's pictures folder"
start_as "$bin/g00kit-gui"
click_convert
choose "$home/badge.g00"
wait_for 30 "Pictures/g00kit/badge.bmp equal to g00kit convert -f bmp's" \
  same_file "$work/ref/badge.bmp" "$pictures/badge.bmp"
close_app
[ "$(ls "$bin" | tr '\n' ' ')" = "g00kit g00kit-gui " ] || fail "something was written beside the installed tool"

step "a copy in a folder of the user's own writes conv beside itself"
mine=$home/tools
mkdir -p "$mine"
cp "$bin/g00kit-gui" "$mine/"
if [ -n "$user" ]; then chown -R "$user:$user" "$mine"; fi
rm -f "$pictures/badge.bmp"
start_as "$mine/g00kit-gui"
click_convert
choose "$home/badge.g00"
wait_for 30 "tools/conv/badge.bmp equal to g00kit convert -f bmp's" \
  same_file "$work/ref/badge.bmp" "$mine/conv/badge.bmp"
close_app
[ ! -e "$pictures/badge.bmp" ] || fail "the copy of the user's own wrote into the pictures folder as well"

step "the toolkit said nothing on the terminal"
if [ -s "$work/gui-stderr" ]; then
  fail "the tool wrote to its standard error: $(head -n 5 "$work/gui-stderr")"
fi
echo "PASS: installed_e2e"
