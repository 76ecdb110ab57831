#!/usr/bin/env bash
# End-to-end slideshow: the real program on the britain data under an X server. From the
# control screen the user starts "Beautiful Britain" by clicking the map; the show must
# mark the place on the map with its heading, zoom out of the dot, turn the place's
# panorama, show stills with their captions, and hand over to the explore screen on Esc,
# during the panorama as during a still.
# usage: slideshow.sh TOURVIEW TOURTOOL BRITAIN_SOURCES CACHE_DIR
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
# No sound device here: the music runs silently on its timer. The zoom is slowed so that a
# screen grab catches it.
export TOURVIEW_EXPLODE_FRAME_MS=300
"$tourtool" build-data "$sources" "$work/data" --cache "$cache" > /dev/null ||
  { echo "FAILED: data"; exit 1; }

# The windowed 800x600 stage is centred on the 1280x1024 screen.
ox=240 oy=212
start() { start_data_800 "$tourview"; }
stop() { stop_program; }
click() { xdotool mousemove $((ox + $1)) $((oy + $2)) click 1; sleep 0.5; }
# Crops of a shot: the picture area (map, still or panorama) and the caption band below it.
crop() { convert "$work/$1.png" -crop "$4x$5+$((ox + $2))+$((oy + $3))" +repage "$work/$1-$6.png"; }
picture() { crop "$1" 0 0 760 505 pic; }
band() { crop "$1" 0 515 760 85 band; }
# White pixels (text) in a crop.
whites() {
  convert "$work/$1-$2.png" -fuzz 8% -fill black +opaque white -format "%[fx:int(mean*w*h+0.5)]" info:
}
differ_crop() {
  compare -metric AE "$work/$1-$3.png" "$work/$2-$3.png" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1
}
# Opens the Slideshow tab and picks "Beautiful Britain".
choose_show() {
  click 290 71
  click 98 146
}

# Run 1: panoramas and stills; the show starts at Castleton, whose first view is a panorama.
check "the program starts" start
sleep 1
choose_show
# Twelve seconds a panorama, so the turn ends within the test.
xdotool mousemove $((ox + 180)) $((oy + 472)) click --repeat 3 1
xdotool key ctrl+a type "12"
xdotool key Tab
sleep 0.3
click 588 366
sleep 2
shot map
picture map; band map
check "the show opens on the map" test "$(pixel map $((ox + 380)) $((oy + 250)))" != "0,40,64"
check "with the place's heading ($(whites map band) white pixels)" test "$(whites map band)" -gt 300
# The zoom comes after the image time on the map and lasts about four seconds here: look
# for a shot in which a little of the map has changed.
zoomed=0
for _ in $(seq 40); do
  shot zoom
  picture zoom
  changed=$(differ_crop map zoom pic)
  if [ "$changed" -gt 300 ] && [ "$changed" -lt 60000 ]; then zoomed=1; break; fi
  [ "$changed" -ge 60000 ] && break  # the zoom is over
  sleep 0.3
done
check "the zoom draws its funnel over the map ($changed pixels changed)" test $zoomed = 1
# The panorama turns for twelve seconds once the viewer is up.
turning=0
for _ in $(seq 20); do
  sleep 1
  shot turn1
  sleep 1
  shot turn2
  picture turn1; picture turn2; band turn2
  turned=$(differ_crop turn1 turn2 pic)
  if [ "$turned" -gt 20000 ] && [ "$(differ_crop map turn2 pic)" -gt 100000 ]; then
    turning=1
    break
  fi
done
check "the panorama turns ($turned pixels changed)" test $turning = 1
check "under its caption ($(whites turn2 band) white pixels)" test "$(whites turn2 band)" -gt 600
# Esc while the panorama turns (the viewer has the keys) stops the show: the explore
# screen arrives at the place with the map over the picture area, not the panorama in
# full screen.
xdotool key Escape
sleep 1.5
shot pano-esc
picture pano-esc
crop pano-esc 768 0 32 600 strip
crop turn2 768 0 32 600 strip
check "Esc during the panorama leaves the show ($(differ_crop turn2 pano-esc strip) pixels of the side strip changed)" \
  test "$(differ_crop turn2 pano-esc strip)" -gt 2000
check "for the map at the place ($(differ_crop map pano-esc pic) pixels differ from the show's map)" \
  test "$(differ_crop map pano-esc pic)" -lt 100000
stop

# Run 2: stills only, then Esc to explore the place.
check "the program starts again" start
sleep 1
choose_show
click 184 412  # Panoramas off
click 588 366
sleep 2
shot map2
picture map2
# The first still follows the map and the zoom: wait for a picture that stands still with
# a caption under it.
standing=0
for _ in $(seq 30); do
  sleep 1
  shot still1
  sleep 1
  shot still2
  picture still1; picture still2; band still2
  if [ "$(differ_crop still1 still2 pic)" -lt 100 ] && [ "$(differ_crop map2 still2 pic)" -gt 100000 ] &&
    [ "$(whites still2 band)" -gt 600 ]; then
    standing=1
    break
  fi
done
check "a still picture stands, not the map, with its caption ($(whites still2 band) white pixels)" \
  test $standing = 1
xdotool key Escape
sleep 3
shot explore
check "Esc leaves the show for the explore screen ($(differ still2 explore) pixels changed)" \
  test "$(differ still2 explore)" -gt 50000
stop
check "no message boxes" test ! -s "$work/err"

e2e_report "slideshow.sh"
