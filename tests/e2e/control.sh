#!/usr/bin/env bash
# End-to-end control screen: the real program on the britain data under an X server. The
# user types a place name into the Go To box and presses Enter; the explore screen must
# show that place as it does when the program is sent there by "StartHere.txt".
# usage: control.sh TOURVIEW TOURTOOL BRITAIN_SOURCES CACHE_DIR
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
"$tourtool" build-data "$sources" "$work/data" --cache "$cache" > /dev/null ||
  { echo "FAILED: data"; exit 1; }

# The windowed 800x600 stage is centred on the 1280x1024 screen.
ox=240 oy=212
start() { start_data_800 "$tourview"; }
stop() { stop_program; }

# By hand: the control screen first, then a name typed into the Go To box and Enter.
check "the program starts" start
sleep 1
shot control
check "it opens on the control screen (the Go To box is white)" \
  test "$(pixel control $((ox + 140)) $((oy + 212)))" = "255,255,255"
xdotool mousemove $((ox + 140)) $((oy + 212)) click 1
sleep 0.3
xdotool type --delay 60 "York"
sleep 0.3
xdotool key Return
sleep 3
shot typed
check "Enter leaves the control screen ($(differ control typed) pixels changed)" \
  test "$(differ control typed)" -gt 100000
stop

# The same place and another one, each reached through "StartHere.txt".
for place in York Bath; do
  printf '%s' "$place" > "$work/data/StartHere.txt"
  check "the program starts for $place" start
  sleep 3
  shot "$place"
  stop
done
check "typing York lands where the program itself goes for York ($(differ typed York) pixels)" \
  test "$(differ typed York)" -lt 20000
check "and not where it goes for Bath ($(differ typed Bath) pixels)" \
  test "$(differ typed Bath)" -gt 100000
check "no message boxes" test ! -s "$work/err"

e2e_report "control.sh"
