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
# installed. Every wait polls with a time limit; none relies on a delay.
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

caption='「Tovrel」「Maskiro」g00ファイル BMPコンバータ'
chooser_title='ファイルを選択してください'
# The template's size in dialog units; controls are found from it.
dialog_cx=207 dialog_cy=199

work=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${window:-}" ]; then screenshot "$window" failure.png || true; fi
  if [ -n "${chooser:-}" ]; then screenshot "$chooser" failure-chooser.png || true; fi
  exit 1
}
step() { echo "== $*"; }

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "timed out after ${limit}s waiting for $what"
    sleep 0.02
  done
}

# Keeps GTK to itself: a home of its own, settings in memory, no
# accessibility bus, no session services.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none
unset WAYLAND_DISPLAY GTK_CSD
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

mkdir -p "$work/app" "$work/src" "$work/ref" "$artifacts"
rm -f "$artifacts"/*.png
cp "$gui" "$work/app/g00kit-gui"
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

screenshot() {  # WINDOW FILE
  xwd -id "$1" -silent | convert xwd:- "png:$artifacts/$2"
}

start_app() {
  "$work/app/g00kit-gui" &
  app_pid=$!
  window=
  local deadline=$((SECONDS + 30))
  while [ -z "$window" ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "g00kit-gui ended before showing its window"
    [ $SECONDS -lt $deadline ] || fail "no window titled with the caption"
    window=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || sleep 0.02
  done
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# click UNITS_X UNITS_Y: a click at a point of the dialog given in dialog
# units; the window's pixel size tells how large a unit is.
click() {
  local px py
  px=$(awk -v u="$1" -v w="$win_w" -v c="$dialog_cx" 'BEGIN { printf "%d", u * w / c + 0.5 }')
  py=$(awk -v u="$2" -v h="$win_h" -v c="$dialog_cy" 'BEGIN { printf "%d", u * h / c + 0.5 }')
  xdotool mousemove --sync --window "$window" "$px" "$py" click 1
}
# The centres of the controls, from the template.
click_convert() { click 63.5 129.5; }  # 44,120 39 x 19
click_abort() { click 142.5 129.5; }   # 123,120 39 x 19
click_bmp() { click 30 163; }          # 13,156 181 x 14: on the button's text
click_png() { click 30 182; }          # 13,174 180 x 16

chooser_shown() {
  chooser=$(xdotool search --onlyvisible --name "^${chooser_title}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$chooser" ]
}
chooser_gone() { ! chooser_shown; }

# choose PATH: puts the path into the open chooser's location entry and
# presses Enter. Typing the path would race with the entry's completion,
# which looks folders up as they are typed, so the path is pasted whole:
# first a "/" (over the file list it opens the entry; in the entry it
# replaces what Ctrl+A selected), then Ctrl+A and the paste over it. The
# chooser looks the name up in the background and ignores Enter until it
# has, so Enter is sent again, to the chooser's window only, until the
# chooser has closed.
choose() {
  wait_for 20 "the open-file chooser" chooser_shown
  printf '%s' "$1" | xclip -selection clipboard -in
  xdotool windowfocus --sync "$chooser"
  xdotool key --clearmodifiers ctrl+a slash ctrl+a ctrl+v
  wait_for 20 "the chooser to take the path" accept_path
}
accept_path() {
  xdotool key --window "$chooser" Return 2>/dev/null || true
  local deadline=$((SECONDS + 1))
  while [ $SECONDS -lt $deadline ]; do
    chooser_gone && return 0
    sleep 0.02
  done
  return 1
}

same_file() { [ -f "$2" ] && cmp -s "$1" "$2"; }
same_pixels() {  # two PNG files with the same pixels
  [ -f "$2" ] && pngcheck -q "$2" >/dev/null 2>&1 &&
    cmp -s <(convert "$1" rgba:-) <(convert "$2" rgba:-)
}

app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# wait_exit: waits for the tool to end and sets rc to its exit code.
wait_exit() {
  wait_for 20 "g00kit-gui to end" app_ended
  rc=0
  wait "$app_pid" || rc=$?
  app_pid=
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
  local deadline=$((SECONDS + 2))
  while [ $SECONDS -lt $deadline ]; do
    chooser_shown && return 0
    sleep 0.02
  done
  return 1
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

step "Escape changes nothing, Enter presses Convert, the close box ends with 0"
start_app
xdotool windowfocus --sync "$window"
xdotool key Escape
xdotool key Return
wait_for 20 "the chooser opened by Enter" chooser_shown
xdotool windowfocus --sync "$chooser"
xdotool key Escape
wait_for 20 "the chooser to close on Escape" chooser_gone
kill -0 "$app_pid" 2>/dev/null || fail "g00kit-gui ended"
"$closer" "$window"
wait_exit
[ "$rc" = 0 ] || fail "exit code $rc after the close box"

echo "PASS: screenshots in $artifacts"
