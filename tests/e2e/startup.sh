#!/usr/bin/env bash
# End-to-end start-up: the real program under an X server, boxes printed to stderr.
# usage: startup.sh TOURVIEW TOURTOOL DEMO_SOURCES
set -uo pipefail
tourview=$1
tourtool=$2
demo=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"
e2e_environment
"$tourtool" build-data "$demo" "$work/data" --cache - > /dev/null || { echo "FAILED: demo data"; exit 1; }

# The first screen comes up and is saved; the settings key is created in both hives.
timeout 60 "$tourview" --data "$work/data" --screen 1024x768 --screenshot "$work/shot.png" \
  2> "$work/err1"
rc=$?
check "screenshot run exits 0 (got $rc)" test $rc -eq 0
check "screenshot written" test -s "$work/shot.png"
check "screenshot is a PNG" bash -c "head -c 8 '$work/shot.png' | od -An -c | grep -q 'P   N   G'"
check "user hive has the settings key" grep -q 'Tarnwick Rondavue Demo 2.0\\2.0\]' "$TOURVIEW_USER_HIVE"
check "no boxes on a good start" bash -c "! grep -q 'Rondavue Demo' '$work/err1'"

# A second copy while the first runs: the box, exit code 0, no setting touched.
"$tourview" --data "$work/data" --screen 1024x768 2> "$work/err-first" &
first=$!
# Waits until the first copy holds its lock. The kernel's lock table is read rather than
# probed with flock(1): a probe holds the lock for a moment, and a copy starting in that
# moment would rightly say "already running".
lockfile=$XDG_RUNTIME_DIR/TarnwickPanoDemoRunning
for _ in $(seq 100); do
  inode=$(stat -c %i "$lockfile" 2>/dev/null) && grep -q "^[0-9]*: FLOCK .*:$inode " /proc/locks && break
  sleep 0.1
done
before=$(cat "$TOURVIEW_MACHINE_HIVE" "$TOURVIEW_USER_HIVE" | md5sum)
TOURVIEW_MACHINE_HIVE=$work/hives2/machine.ini TOURVIEW_USER_HIVE=$work/hives2/user.ini \
  timeout 30 "$tourview" --data "$work/data" --screen 1024x768 2> "$work/err2"
rc=$?
check "second copy exits 0 (got $rc)" test $rc -eq 0
check "second copy says so" grep -qx 'Rondavue Demo Error: Rondavue Demo is already running' "$work/err2"
check "second copy creates no hive" test ! -e "$work/hives2"
TOURVIEW_MACHINE_HIVE=$work/hives/machine.ini timeout 30 "$tourview" --data "$work/data" \
  --screen 1024x768 2> /dev/null
check "second copy changes no setting" test "$before" = "$(cat "$TOURVIEW_MACHINE_HIVE" "$TOURVIEW_USER_HIVE" | md5sum)"
check "first copy still runs" kill -0 $first
kill $first; wait $first 2>/dev/null

# The picture comes from the program's own windows, not from the screen: a stage reaching
# past the 1280 x 1024 screen is saved whole, its dark blue right to the far corner. These
# runs use the X server itself.
timeout 60 env QT_QPA_PLATFORM=xcb "$tourview" --data "$work/data" --screen 1400x1100 \
  --screenshot "$work/big.png" 2> "$work/err-big"
rc=$?
check "oversized stage: exits 0 (got $rc)" test $rc -eq 0
check "oversized stage: saved whole" test "$(identify -format %wx%h "$work/big.png" 2>/dev/null)" = 1400x1100
check "oversized stage: far corner drawn ($(pixel big 1399 1099))" test "$(pixel big 1399 1099)" = 0,40,64

# The viewer alone without --screen asks for full screen, as the program's stage does.
QT_QPA_PLATFORM=xcb "$tourview" --data "$work/data" --panorama "$work/data/T/TI/P000.JPG" \
  2> "$work/err-full" &
app=$!
state=
for _ in $(seq 40); do
  sleep 0.5
  for id in $(xdotool search --onlyvisible --pid $app 2>/dev/null); do
    state=$(xprop -id "$id" _NET_WM_STATE 2>/dev/null)
    case "$state" in *_NET_WM_STATE_FULLSCREEN*) break 2 ;; esac
  done
done
check "viewer alone is full screen (${state:-no window})" grep -q _NET_WM_STATE_FULLSCREEN <<< "$state"
stop_program

# The viewer alone opens filling its screen; F2 from the keyboard leaves full screen and a
# second F2 enters it again: the stage's dark blue below the windowed viewer shows, then is
# covered again.
ox=128 oy=128
QT_QPA_PLATFORM=xcb "$tourview" --data "$work/data" --panorama "$work/data/T/TI/P000.JPG" \
  --screen 1024x768 2> "$work/err-f2" &
app=$!
# waits until the pixel below the windowed viewer is (or is not) the stage's dark blue
below_viewer() {  # below_viewer blue|covered
  for _ in $(seq 40); do
    sleep 0.5
    shot f2
    if [ "$(pixel f2 $((ox + 500)) $((oy + 740)))" = 0,40,64 ]; then
      [ "$1" = blue ] && return 0
    else
      [ "$1" = covered ] && return 0
    fi
  done
  return 1
}
for _ in $(seq 40); do
  sleep 0.5
  shot f2
  case "$(pixel f2 $((ox + 500)) $((oy + 300)))" in 0,40,64 | 0,0,0) ;; *) break ;; esac
done
check "viewer fills the screen at first" below_viewer covered
xdotool mousemove $((ox + 500)) $((oy + 300)) key F2
check "F2: windowed" below_viewer blue
# A key that comes while the viewer still handles the last one (its resize runs the event
# loop, for long under the sanitizers on a busy machine) is ignored, as the viewer ignores
# every key then: F2 again, a few times, until the viewer covers the stage.
f2_until_covered() {
  for _ in 1 2 3; do
    xdotool key F2
    below_viewer covered && return 0
  done
  return 1
}
check "second F2: full screen again" f2_until_covered
stop_program

# Fatal conditions end with the program's own message and a failing exit code.
timeout 30 "$tourview" --data "$work/data" --screen 799x600 2> "$work/err3"
rc=$?
check "small screen fails (got $rc)" test $rc -eq 1
check "small screen message" grep -qx 'Rondavue Demo Error: Set screen area to at least 800 x 600 in High or True Colour' "$work/err3"

timeout 30 "$tourview" --data "$work/nowhere" --screen 800x600 2> "$work/err4"
rc=$?
check "missing data fails (got $rc)" test $rc -eq 1
check "missing data message" grep -qx 'Rondavue Demo Error: Cannot read data file - is Rondavue Demo correctly installed?' "$work/err4"

timeout 10 "$tourview" --screen 12 2> "$work/err5"
rc=$?
check "bad option is refused (got $rc)" test $rc -eq 2

# Help, version and a bad option are answered without a display.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$tourview" "$@"; }
nodisplay --help > "$work/help" 2> "$work/help-err"
rc=$?
check "--help without a display (got $rc)" test $rc -eq 0
check "--help lists the options" grep -q -- '--panorama <FILE>' "$work/help"
nodisplay --version > "$work/version" 2> /dev/null
rc=$?
check "--version without a display (got $rc)" test $rc -eq 0
check "--version says the version" grep -qx 'tourview 2.0' "$work/version"
nodisplay --bogus 2> "$work/bogus"
rc=$?
check "bad option without a display (got $rc)" test $rc -eq 2
check "bad option named" grep -q -- 'bogus' "$work/bogus"

e2e_report "startup e2e"
