#!/usr/bin/env bash
# End-to-end on Wayland: the program runs natively (Qt's wayland platform) under a headless
# compositor that this script starts and stops itself.
# usage: wayland.sh TOURVIEW TOURTOOL DEMO_SOURCES
set -uo pipefail
tourview=$1
tourtool=$2
demo=$3
work=$(mktemp -d)
compositor=
trap '[ -n "$compositor" ] && kill $compositor 2>/dev/null; kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"
e2e_environment
command -v weston > /dev/null || { echo "FAILED: weston is not installed (scripts/install-deps)"; exit 1; }
"$tourtool" build-data "$demo" "$work/data" --cache - > /dev/null || { echo "FAILED: demo data"; exit 1; }

# Nothing of an X server may be used: the program must take the compositor.
unset DISPLAY
export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=tourview-e2e-$$
# Pixman draws the outputs so that they can be read back; --debug allows the read-back.
weston --backend=headless-backend.so --use-pixman --debug --no-config --idle-time=0 \
  --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 > "$work/weston.log" 2>&1 &
compositor=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { echo "FAILED: weston did not start"; cat "$work/weston.log"; exit 1; }

# The smallest alpha (0..1) and the number of colours of a picture.
opacity() { convert "$1" -format '%[fx:minima.a]' info:; }
colours() { convert "$1" -format '%k' info:; }

# The first screen (the explore screen of the one demo place) and the viewer alone, each
# saved with --screenshot: opaque, of the output's size, with a picture in them.
for run in first pano; do
  args=(--data "$work/data" --screenshot "$work/$run.png")
  [ $run = pano ] && args+=(--panorama "$work/data/T/TI/P000.JPG")
  timeout 120 "$tourview" "${args[@]}" 2> "$work/err-$run"
  rc=$?
  check "$run: exits 0 (got $rc)" test $rc -eq 0
  check "$run: the output's size" test "$(identify -format %wx%h "$work/$run.png" 2>/dev/null)" = 1024x768
  check "$run: opaque (min alpha $(opacity "$work/$run.png"))" test "$(opacity "$work/$run.png")" = 1
  check "$run: shows content ($(colours "$work/$run.png") colours)" test "$(colours "$work/$run.png")" -gt 1000
done

# The viewer alone fills the output: what the compositor shows (read back from it) is the
# panorama from corner to corner, with no stage, panel or desktop around it.
"$tourview" --data "$work/data" --panorama "$work/data/T/TI/P000.JPG" 2> "$work/err-full" &
app=$!
mkdir "$work/output"
shown=no
for _ in $(seq 40); do
  sleep 0.5
  rm -f "$work"/output/*.png
  (cd "$work/output" && timeout 10 weston-screenshooter > /dev/null 2>&1)
  mv "$work"/output/*.png "$work/shown.png" 2> /dev/null || continue
  shown=yes
  # The stage comes before the viewer's first frame (much before it under the sanitizers).
  [ "$(pixel shown 1023 767)" != 0,40,64 ] &&
    [ "$(convert "$work/shown.png" -crop 200x200+824+568 -format %k info: 2> /dev/null)" -gt 300 ] &&
    break
done
check "the compositor's picture was read" test $shown = yes
for corner in "1023 0" "1023 767" "0 767"; do
  got=$(pixel shown $corner)
  check "full screen: ${corner/ /,} is the panorama's, not the stage's ($got)" test "$got" != 0,40,64
done
viewer=$(convert "$work/shown.png" -crop 200x200+824+568 -format %k info: 2> /dev/null)
check "full screen: the panorama reaches the far corner (${viewer:-no} colours)" test "${viewer:-0}" -gt 300
stop_program

# The windows the program places stand where it places them, though a Wayland client
# cannot place a window: the logo centred a little above the middle (on black, where the
# desktop would be) and, at the end of the intro, the help window's frame at 50,50 with its
# silver tool bar of 592 x 32 under a 22-pixel caption. A user who has not turned the help off.
TOURVIEW_USER_HIVE=$work/hives/fresh-user.ini TOURVIEW_MACHINE_HIVE=$work/hives/fresh-machine.ini \
  "$tourview" --data "$work/data" 2> "$work/err-placed" &
app=$!
w=$((1024 * 362 / 800)) h=$((768 * 201 / 600))
logo_expected="${w}x${h}+$(((1024 - w) / 2))+$((768 * 2 / 5 - h / 2))"
# The bounding box of the colour $2 in the picture $1, cropped to $3 when given.
box() { convert "$work/$1.png" ${3:+-crop $3 +repage} -fill black +opaque "$2" -format %@ info: 2> /dev/null; }
logo= caption= toolbar=
for _ in $(seq 240); do
  sleep 0.5
  rm -f "$work"/output/*.png
  (cd "$work/output" && timeout 10 weston-screenshooter > /dev/null 2>&1)
  mv "$work"/output/*.png "$work/placed.png" 2> /dev/null || continue
  if [ -z "$logo" ]; then
    # The first thing on the black stage is the logo, drawn whole.
    [ "$(pixel placed 0 0)" = 0,0,0 ] || continue
    logo=$(convert "$work/placed.png" -format %@ info: 2> /dev/null)
    case $logo in 0x0*) logo= ;; esac
    continue
  fi
  # Pictures from before the help shows (the title, the first screen being drawn) may hold
  # the caption's colour elsewhere: wait for the help's own, as a person would.
  caption=$(box placed 'rgb(10,60,110)')
  toolbar=$(box placed 'rgb(192,192,192)' 700x200+0+0)
  [ "${caption#*+}" = 50+50 ] && [ "$toolbar" = 592x32+50+72 ] && break
done
check "the logo at $logo_expected (got ${logo:-none})" test "$logo" = "$logo_expected"
check "the help's caption from 50,50 (got ${caption:-none})" test "${caption#*+}" = 50+50
check "the help's tool bar under it (got ${toolbar:-none})" test "$toolbar" = 592x32+50+72
stop_program

kill $compositor; wait $compositor 2>/dev/null
compositor=
e2e_report "wayland e2e"
