#!/usr/bin/env bash
# End-to-end test of the desktop tool on a virtual X server: a scripted user
# (xdotool) clicks through the real program and the files it writes are
# compared with what the conversion core writes for the same sources.
#
#   desktop_e2e.sh GUI FIXTURE CLOSER SAMPLES ARTIFACTS [CLI]
#
# GUI: the g00kit-gui executable; FIXTURE: gui_fixture (sources and expected
# outputs); CLOSER: gui_close_window (the window manager's close box);
# SAMPLES: the project's samples/ folder; ARTIFACTS: where the screenshots
# are kept; CLI: the command-line tool, when there is one, whose output must
# be the same as well.
#
# Exits 77 (skipped) when the virtual X server or the scripted user is not
# installed. Every wait polls with a time limit (see scripted_user.sh).
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  for tool in xvfb-run xauth xdotool xclip xwd convert pngcheck; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$@"
fi
shift
gui=$1 fixture=$2 closer=$3 samples=$4 artifacts=$5 cli=${6:-}

work=$(mktemp -d)
source "$(dirname "$0")/scripted_user.sh"

app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
gui_environment
unset GTK_CSD  # the control positions below assume no title bar inside the window

mkdir -p "$work/app" "$work/src" "$work/ref" "$artifacts"
rm -f "$artifacts"/*.png
cp "$gui" "$work/app/g00kit-gui"
gui=$work/app/g00kit-gui
out=$work/app/conv
cp "$samples/fullcolour_badge.g00" "$work/src/badge.g00"

step "fixtures"
"$fixture" large "$work/src/large.g00"
"$fixture" convert "$work/src/badge.g00" "$work/ref/" bmp
"$fixture" convert "$work/src/badge.g00" "$work/ref/" png
if [ -n "$cli" ] && [ -x "$cli" ]; then
  # The command-line tool must write the very same BMP.
  mkdir -p "$work/ref-cli"
  "$cli" convert -f bmp -q -o "$work/ref-cli" "$work/src/badge.g00" >/dev/null
  cmp "$work/ref/badge.bmp" "$work/ref-cli/badge.bmp" || fail "the command-line tool writes another BMP"
fi

same_file() { [ -f "$2" ] && cmp -s "$1" "$2"; }
same_pixels() {  # two PNG files with the same pixels
  [ -f "$2" ] && pngcheck -q "$2" >/dev/null 2>&1 &&
    cmp -s <(convert "$1" rgba:-) <(convert "$2" rgba:-)
}

step "the window appears, titled with the caption, centred"
start_app
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "the caption is '$(xdotool getwindowname "$window")'"
screen_w=1280 screen_h=1024
dx=$((win_x - (screen_w - win_w) / 2)) dy=$((win_y - (screen_h - win_h) / 2))
[ ${dx#-} -le 2 ] && [ ${dy#-} -le 2 ] || fail "the window is at $win_x,$win_y (${win_w}x$win_h), not centred"
screenshot "$window" desktop-start.png

step "Convert opens the chooser; a sample becomes conv/badge.bmp"
click_convert
choose "$work/src/badge.g00"
wait_for 30 "conv/badge.bmp equal to the core's" same_file "$work/ref/badge.bmp" "$out/badge.bmp"
screenshot "$window" desktop-converted.png

step "with PNG chosen, the next run writes conv/badge.png"
click_png
click_convert
choose "$work/src/badge.g00"
wait_for 30 "conv/badge.png with the core's pixels" same_pixels "$work/ref/badge.png" "$out/badge.png"

step "Abort stops a long conversion"
click_bmp
rm -rf "$out"
click_convert
choose "$work/src/large.g00"
# The run makes the output folder just before it decodes the source.
wait_for 30 "the run to start" test -d "$out"
click_abort
# Convert comes back once the run has unwound; until then a click on it
# does nothing, so keep asking.
convert_again() {
  click_convert
  within 2 chooser_shown
}
wait_for 60 "Convert to be enabled again" convert_again
choose "$work/src/badge.g00"
wait_for 30 "conv/badge.bmp after the stopped run" same_file "$work/ref/badge.bmp" "$out/badge.bmp"
[ ! -e "$out/large.bmp" ] || fail "the stopped run still wrote large.bmp"
[ ! -e "$out/large.png" ] || fail "the stopped run still wrote large.png"

step "Alt+F4 closes the window; the tool ends with 0"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
wait_exit
[ "$rc" = 0 ] || fail "exit code $rc after Alt+F4"

step "idle, the tool uses no processor"
start_app
# CPU time, not wall time: a tool that polled instead of blocking would
# spend most of the second; one that blocks spends next to nothing.
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
before=$(ticks)
sleep 1
used=$(($(ticks) - before))
[ "$used" -le 10 ] || fail "the idle tool used $used clock ticks of processor time in one second"

step "keys: Escape changes nothing; Tab, Down and Enter choose PNG and convert"
rm -rf "$out"
xdotool windowfocus --sync "$window"
# Tab leaves Convert for the next tab stop, the BMP button (Abort is
# disabled); Down moves within the radio group and checks PNG; Tab goes
# round to Convert, which Enter presses.
xdotool key Escape
window_settles || true
# Each of these keys changes the window: the focus ring shows on the BMP
# button, PNG is checked, the ring moves to Convert, and Convert greys the
# window while its chooser is open.
for key in Tab Down Tab Return; do press "$key"; done
choose "$work/src/badge.g00"
wait_for 30 "conv/badge.png written through the keyboard" same_pixels "$work/ref/badge.png" "$out/badge.png"
[ ! -e "$out/badge.bmp" ] || fail "the keyboard's choice of PNG was not used"

step "Enter opens the chooser, Escape there cancels, the close box ends with 0"
xdotool windowfocus --sync "$window"
press Return
wait_for 20 "the chooser opened by Enter" chooser_shown
xdotool windowfocus --sync "$chooser"
# The chooser lists its folder in the background; closed before it has
# drawn the list, GTK's own chooser can warn about the tree view it
# disposed of. A user's Escape then is fine; this test refuses any warning.
window_settles "$chooser" || true
# Escape again while the chooser stays: a second Escape that reaches the
# tool's own window changes nothing there (as the step above shows).
escape_chooser() {
  xdotool key Escape
  within 5 chooser_gone
}
wait_for 20 "the chooser to close on Escape" escape_chooser
kill -0 "$app_pid" 2>/dev/null || fail "g00kit-gui ended"
"$closer" "$window"
wait_exit
[ "$rc" = 0 ] || fail "exit code $rc after the close box"

step "GTK warned about nothing"
if grep -E 'Gtk-|Gdk-|GLib-' "$work/gui-stderr" >/dev/null 2>&1; then
  fail "the toolkit warned: $(grep -E 'Gtk-|Gdk-|GLib-' "$work/gui-stderr" | head -n 3)"
fi

echo "PASS: screenshots in $artifacts"
