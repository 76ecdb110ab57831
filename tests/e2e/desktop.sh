#!/usr/bin/env bash
# End-to-end under a window manager (openbox, started here on the X server the test runs
# on): the full-screen program on the britain data, with a web browser registered as a
# desktop registers one (its desktop entry in an applications folder and the folder's
# mimeinfo.cache) that only writes down its arguments. Checked with the window manager's
# view of the windows and with the screen's pixels: the captions, the help window's
# buttons, the help above the full-screen stage after clicks and keys, a link that
# minimises the program and every window of it (also from a slideshow, and again after
# that), the restore, and a link with no browser set up.
# usage: desktop.sh TOURVIEW TOURTOOL BRITAIN_SOURCES CACHE_DIR
# With KEEP_E2E=DIR set, the screen shots are copied there at the end.
set -uo pipefail
tourview=$1
tourtool=$2
sources=$3
cache=$4
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP_E2E:-}" ] && cp "$work"/*.png "$KEEP_E2E"/; rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM
source "$(dirname "$0")/lib.sh"
e2e_environment
# The help window comes up at the end of the intro.
printf '[%s]\n"StateBits"=dword:00000000\n' \
  'SOFTWARE\Tarnwick Software Ltd\Tarnwick Rondavue Demo 2.0\2.0' > "$TOURVIEW_USER_HIVE"
cp "$TOURVIEW_USER_HIVE" "$TOURVIEW_MACHINE_HIVE"
export XDG_DATA_HOME=$work/home/.local/share XDG_DATA_DIRS=$work/share XDG_CONFIG_DIRS=$work/etc-xdg
export XDG_CURRENT_DESKTOP=Openbox
"$tourtool" build-data "$sources" "$work/data" --cache "$cache" > /dev/null ||
  { echo "FAILED: data"; exit 1; }

# The browser, known only through the applications folder's cache as
# update-desktop-database leaves it. It writes down its arguments.
mkdir -p "$work/bin" "$work/share/applications" "$XDG_DATA_HOME" "$XDG_CONFIG_DIRS"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' "$work/browser-args" > "$work/bin/fake-browser"
chmod +x "$work/bin/fake-browser"
register_browser() {
  printf '%s\n' '[Desktop Entry]' Type=Application 'Name=Fake Browser' \
    "Exec=$work/bin/fake-browser %u" 'MimeType=x-scheme-handler/http;x-scheme-handler/https;' \
    > "$work/share/applications/fake-browser.desktop"
  update-desktop-database "$work/share/applications"
}
register_browser || { echo "FAILED: update-desktop-database"; exit 1; }

# Its own configuration, not the test's folders.
XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in $(seq 50); do
  wm_runs && break
  sleep 0.2
done
wm_runs || { echo "FAILED: openbox does not start"; cat "$work/openbox.log"; exit 1; }

# The program's mapped top-level window whose caption matches $1, or nothing.
window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$app" --name "$1" 2>/dev/null); do
    echo "$id"
    return
  done
}
await_window() {  # await_window REGEX -> prints the id
  local id
  for _ in $(seq 60); do
    id=$(window "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
caption() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# Normal or Iconic, as the window manager has set the window.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
await_state() {  # await_state ID STATE
  for _ in $(seq 40); do
    [ "$(wm_state "$1")" = "$2" ] && return 0
    sleep 0.25
  done
  return 1
}
# The window's inside on the screen: sets X and Y.
origin() {
  X=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p')
  Y=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p')
}
# True when window $1 is stacked above window $2 by the window manager.
above() {
  local order a b
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' |
    while read -r w; do printf '%d\n' "$w"; done)
  a=$(grep -nx "$1" <<< "$order" | cut -d: -f1)
  b=$(grep -nx "$2" <<< "$order" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
# The help window's silver tool bar is on the screen, right of its check box.
help_seen() {
  origin "$help"
  shot "$1"
  test "$(pixel "$1" $((X + 540)) $((Y + 16)))" = "192,192,192"
}
browser_calls() { if [ -f "$work/browser-args" ]; then wc -l < "$work/browser-args"; else echo 0; fi; }
await_browser() {  # await_browser COUNT
  for _ in $(seq 40); do
    [ "$(browser_calls)" -ge "$1" ] && return 0
    sleep 0.25
  done
  return 1
}
# The about box from the pop-up menu at x,y: prints its id.
open_about() {  # open_about X Y
  local id
  for _ in 1 2 3; do
    xdotool mousemove "$1" "$2" click 3
    sleep 0.7
    xdotool key a
    id=$(await_window '^About Rondavue Demo$') && { sleep 0.5; echo "$id"; return 0; }
    xdotool key Escape
  done
  return 1
}
click_link() {  # click_link ABOUT_ID
  origin "$1"
  xdotool mousemove $((X + 184)) $((Y + 277)) click 1
}
# Starts the program full screen and skips the intro with a click; sets stage and help.
start_full() {
  "$tourview" --data "$work/data" 2>> "$work/err" &
  app=$!
  sleep 5
  xdotool mousemove 512 384 click 1
  help=$(await_window '^Help: Using Rondavue Panoramas$')
  sleep 1
  # The start window has the stage's caption; it has gone by now.
  stage=$(window '^Tarnwick Rondavue Demo$')
  [ -n "$stage" ] && [ -n "$help" ] && xprop -id "$stage" _NET_WM_STATE | grep -q FULLSCREEN
}
# Follows the about box's link: the program and every window of it leave the screen for
# the browser, and come back as they were when the program is restored.
follow_link() {  # follow_link NAME ABOUT_ID
  local calls
  calls=$(browser_calls)
  click_link "$2"
  check "$1: the browser starts" await_browser $((calls + 1))
  check "$1: the browser gets the address ($(tail -1 "$work/browser-args" 2>/dev/null))" \
    test "$(tail -1 "$work/browser-args" 2>/dev/null)" = "www.tarnwick.co.uk"
  check "$1: the stage is minimised ($(wm_state "$stage"))" await_state "$stage" Iconic
  sleep 1.5  # a minimise undone by the window manager shows by now
  check "$1: it stays minimised ($(wm_state "$stage"))" test "$(wm_state "$stage")" = Iconic
  check "$1: the help is off the screen" bash -c "! xwininfo -id $help | grep -q IsViewable"
  check "$1: the about box is off the screen" \
    bash -c "! xwininfo -id $2 2>/dev/null | grep -q IsViewable"
  shot "$1-minimised"
  check "$1: the screen is empty ($(pixel "$1-minimised" 300 300))" \
    test "$(convert "$work/$1-minimised.png" -format '%k' info:)" -le 2
  xdotool windowactivate "$stage" 2>/dev/null  # as a task bar would
  check "$1: restored ($(wm_state "$stage"))" await_state "$stage" Normal
  sleep 1
  check "$1: the help is back above the stage" help_seen "$1-restored"
  check "$1: the about box has closed" test -z "$(window '^About Rondavue Demo$')"
}

# Run 1: the first screen with the help over it.
check "the program starts full screen with the help" start_full
check "stage caption ($(caption "$stage"))" test "$(caption "$stage")" = "Tarnwick Rondavue Demo"
check "help caption ($(caption "$help"))" test "$(caption "$help")" = "Help: Using Rondavue Panoramas"
check "help is transient for the stage" \
  bash -c "xprop -id $help WM_TRANSIENT_FOR | grep -qi '$(printf '0x%x' "$stage")'"

# The help asks for a close button only. (Openbox keeps a minimise of its own on every
# window but menus and tool bars, whatever the window asks.)
read -r _ _ mwm_flags mwm_functions mwm_decorations _ <<< "$(xprop -id "$help" _MOTIF_WM_HINTS | tr -d ',')"
check "help asks for functions ($mwm_flags $mwm_functions): close, no minimise or maximise" \
  test $((mwm_flags & 1)) = 1 -a $((mwm_functions & 0x39)) = $((0x20))
check "help asks for decorations ($mwm_decorations): no minimise or maximise button" \
  test $((mwm_flags & 2)) = 2 -a $((mwm_decorations & 0x61)) = 0
actions=$(xprop -id "$help" _NET_WM_ALLOWED_ACTIONS)
check "help can be closed" grep -q _NET_WM_ACTION_CLOSE <<< "$actions"
check "help cannot be maximised ($actions)" bash -c "! grep -q _NET_WM_ACTION_MAXIMIZE <<< '$actions'"

# A click on the screen and keys passed to it leave the help above the full-screen stage.
check "help above the stage at first" help_seen help0
xdotool mousemove 900 600 click 1
sleep 2
check "after a click on the screen: the stage has the focus" \
  test "$(xdotool getwindowfocus)" = "$stage"
check "after a click on the screen: help above the stage" above "$help" "$stage"
check "after a click on the screen: help seen" help_seen help1
xdotool key Right
sleep 0.5
xdotool key Left
sleep 1.5
check "after keys: help above the stage" above "$help" "$stage"
check "after keys: help seen" help_seen help2

# A link minimises the program and every window of it.
about=$(open_about 800 450)
check "about box opens" test -n "$about"
check "about caption ($(caption "$about"))" test "$(caption "$about")" = "About Rondavue Demo"
shot about
follow_link link "$about"

# With no browser set up, a box names the address and the program stays as it is.
rm "$work/share/applications/fake-browser.desktop" "$work/share/applications/mimeinfo.cache"
calls=$(browser_calls)
about=$(open_about 800 450)
click_link "$about"
sleep 2
check "no browser: the box names the address" grep -q \
  '^Rondavue Demo Error: No web browser is set up on this computer to open http://www.tarnwick.co.uk\.' \
  "$work/err"
check "no browser: the stage stays ($(wm_state "$stage"))" test "$(wm_state "$stage")" = Normal
check "no browser: nothing started" test "$(browser_calls)" = "$calls"
shot nobrowser
stop_program
register_browser > /dev/null

# Run 2: the about box's link during a slideshow, and a link again after that.
check "the program starts again" start_full
xdotool key F1  # the help out of the way of the clicks
sleep 0.5
xdotool mousemove 371 91 click 1  # the Slideshow tab
sleep 0.7
xdotool mousemove 125 187 click 1  # Beautiful Britain
sleep 0.5
xdotool mousemove 753 468 click 1  # starts there on the map
sleep 3
xdotool key F1
sleep 1
about=$(open_about 800 740)
check "about box opens during the show" test -n "$about"
follow_link show "$about"
about=$(open_about 800 450)
check "about box opens after the show" test -n "$about"
follow_link again "$about"
stop_program
check "no other boxes" test "$(grep -vc 'No web browser\|^$\|^Set a default' "$work/err")" = 0

e2e_report "desktop e2e"
