# The scripted user of the desktop tool's tests and of the README's
# screenshot: finds the tool's windows on an X display, clicks its controls,
# picks files in its open-file chooser and dumps windows to PNG. Sourced by
# bash scripts that set `work` (a scratch folder), `artifacts` (where
# screenshots go) and `gui` (the program to start, already in place).
#
# Every wait polls with a time limit. Only window_settles judges by a delay:
# a window is still when two looks a tenth of a second apart are the same.

caption='「Tovrel」「Maskiro」g00ファイル BMPコンバータ'
chooser_title='ファイルを選択してください'
# The template's size in dialog units; controls are found from it.
dialog_cx=207 dialog_cy=199

fail() {
  echo "FAIL: $*" >&2
  describe_screen >&2 || true
  if [ -n "${window:-}" ]; then screenshot "$window" failure.png || true; fi
  if [ -n "${chooser:-}" ]; then screenshot "$chooser" failure-chooser.png || true; fi
  exit 1
}
step() { echo "== $*"; }

# within SECONDS COMMAND...: polls COMMAND until it succeeds (0) or
# SECONDS have passed (1).
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.02
  done
}
# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  within "$limit" "$@" || fail "timed out after ${limit}s waiting for $what"
}

# looks_changed WINDOW IMAGE: whether WINDOW, still shown, no longer looks
# as IMAGE (an xwd dump) does.
looks_changed() {
  xwd -id "$1" -silent >"$work/now-$1.xwd" 2>/dev/null || return 1
  ! cmp -s "$2" "$work/now-$1.xwd"
}

# describe_screen: what a failure report needs to tell a lost key from a
# lost window: which window has the keyboard, and every window shown.
describe_screen() {
  local focus id
  focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
  echo "the keyboard focus: window $focus ($(xdotool getwindowname "$focus" 2>/dev/null || echo 'no name'))"
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "shown: window $id ($(xdotool getwindowname "$id" 2>/dev/null || echo 'no name'))"
  done
}

# screenshot WINDOW FILE: the window as it is on the screen, as PNG in
# the artifacts folder.
screenshot() {
  xwd -id "$1" -silent | convert xwd:- "png:$artifacts/$2"
}


# gui_environment: keeps GTK to itself: a home of its own, settings in
# memory, no accessibility bus, no session services.
gui_environment() {
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none
  unset WAYLAND_DISPLAY
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# start_app: starts the tool; what it writes on standard error is kept in
# $work/gui-stderr (and shown), for the check that GTK has nothing to say.
start_app() {
  "$gui" 2> >(tee -a "$work/gui-stderr" >&2) &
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
# presses Enter. Keys sent before the chooser has built the entry are lost
# (GTK drops them), and typing the path would race with the entry's
# completion, which looks folders up as they are typed. So: a "/" opens the
# entry (or, typed into an open entry, stands there alone after Ctrl+A),
# and the chooser is watched until it has drawn that change; then Ctrl+A
# selects the entry's text and the path is pasted over it whole. The chooser
# looks the name up in the background and ignores Enter until it has, so
# Enter is sent again, to the chooser's window only, until it has closed.
choose() {
  wait_for 20 "the open-file chooser" chooser_shown
  printf '%s' "$1" | xclip -selection clipboard -in
  xdotool windowfocus --sync "$chooser"
  wait_for 20 "the chooser's location entry" open_location_entry
  xdotool key --clearmodifiers ctrl+a ctrl+v
  wait_for 20 "the chooser to take the path" accept_path
}
# open_location_entry: presses "/" and waits up to two seconds for the
# chooser to look different.
open_location_entry() {
  xwd -id "$chooser" -silent >"$work/chooser-before.xwd" 2>/dev/null || return 1
  xdotool key --clearmodifiers ctrl+a slash
  within 2 looks_changed "$chooser" "$work/chooser-before.xwd"
}
accept_path() {
  xdotool key --window "$chooser" Return 2>/dev/null || true
  within 1 chooser_gone
}

# press KEY: once the window is still, types KEY into it and waits until it
# looks different, then until it is still again (GTK animates state
# changes). Only for keys that visibly change the window. The X server can
# lose a key typed while it is starved of processor time, so a key after
# which nothing changes in ten seconds is typed once more (a key that late
# is taken for lost: typed twice, Tab or Down would fail the test further
# on), and a second loss fails.
press() {
  window_settles || true
  xwd -id "$window" -silent >"$work/window-before.xwd" || fail "no image of the window"
  local try
  for try in 1 2; do
    xdotool key "$1"
    if within 10 looks_changed "$window" "$work/window-before.xwd"; then
      window_settles || true
      return 0
    fi
    echo "note: the window did not change within 10s of $1" >&2
  done
  fail "$1 changed nothing in the window, typed twice"
}
# window_settles [WINDOW]: waits until two looks at the window (the tool's,
# unless named), a tenth of a second apart, are the same; 1 when that has
# not come in five seconds, or the window is not shown.
window_settles() {
  local id=${1:-$window} deadline=$((SECONDS + 5))
  xwd -id "$id" -silent >"$work/still-$id.xwd" 2>/dev/null || return 1
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.1
    xwd -id "$id" -silent >"$work/now-$id.xwd" 2>/dev/null || return 1
    cmp -s "$work/still-$id.xwd" "$work/now-$id.xwd" && return 0
    mv "$work/now-$id.xwd" "$work/still-$id.xwd"
  done
  return 1
}

app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# wait_exit: waits for the tool to end and sets rc to its exit code.
wait_exit() {
  wait_for 20 "g00kit-gui to end" app_ended
  rc=0
  wait "$app_pid" || rc=$?
  app_pid=
}
