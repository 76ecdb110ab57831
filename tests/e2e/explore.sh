#!/usr/bin/env bash
# End-to-end explore screen: the real program on a three-place table under an X server,
# driven with real key presses; what shows is read back from the screen.
# usage: explore.sh TOURVIEW TOURTOOL DATA_SOURCES
set -uo pipefail
tourview=$1
tourtool=$2
sources=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM
source "$(dirname "$0")/lib.sh"
e2e_environment

# Bristol is the northernmost (place 0); Bath lies east of it and has a panorama.
mkdir -p "$work/src/three/places"
ln -s "$sources/common" "$work/src/common"
cp "$sources/demo/ExtraText.txt" "$work/src/three/"
printf '# Coastal places.\n"Bristol"\n' > "$work/src/three/coast.jsonl"
cat > "$work/src/three/places/1-three.jsonl" <<'PLACES'
{"place": "Bath", "region": "Somerset, England", "lat": 51.3811, "lon": -2.3590}
{"scene": "street", "year": "now", "tours": ["Famous Sights"], "caption": "Georgian crescents of honey-coloured stone."}
{"scene": "ruin", "year": 1100, "panorama": true, "heading": 30, "tours": ["Famous Sights"], "caption": "The Roman baths still run with hot water."}
{"place": "Wells", "region": "Somerset, England", "lat": 51.2094, "lon": -2.6470}
{"scene": "palace", "year": 1200, "tours": ["Famous Sights"], "caption": "A small city with a great cathedral."}
{"place": "Bristol", "region": "Avon, England", "lat": 51.4545, "lon": -2.5879}
{"scene": "bridge", "year": 1864, "tours": ["Transport"], "caption": "A suspension bridge spans the gorge."}
PLACES
"$tourtool" build-data "$work/src/three" "$work/data" --cache - > /dev/null ||
  { echo "FAILED: data"; exit 1; }
# The control screen sends the program on to Bristol at once.
printf 'Bristol' > "$work/data/StartHere.txt"

keys() { xdotool key --clearmodifiers "$@"; }

"$tourview" --data "$work/data" --screen 800x600 2> "$work/err" &
app=$!
# The windowed stage is centred on the 1280x1024 screen; the picture area's centre:
cx=$((240 + 384)) cy=$((212 + 256))
for _ in $(seq 60); do
  sleep 0.5
  shot start
  [ "$(pixel start $cx $cy)" != "0,40,64" ] && [ "$(pixel start $cx $cy)" != "0,0,0" ] && break
done
sleep 1
shot start  # past the control screen's moment
check "program running" kill -0 $app
check "the map covers the picture area on arrival" \
  bash -c "[ '$(pixel start $cx $cy)' != '0,40,64' ]"

keys Return
sleep 1.5
shot view
check "Enter shows the first view ($(differ start view) pixels changed)" \
  test "$(differ start view)" -gt 100000
keys Return
sleep 1.5
shot map-again
check "Enter after the last view shows the map again" \
  test "$(differ start map-again)" -lt 20000

# East to Bath, its panorama (tab 2), auto-spin off with F3, then a held arrow key turns
# it and letting go stops it.
keys Right
sleep 1
keys 2
sleep 4
keys F3
sleep 1
shot pano0
xdotool keydown Left
sleep 1
xdotool keyup Left
sleep 0.5
shot pano1
sleep 1
shot pano2
check "a held arrow key turns the panorama ($(differ pano0 pano1) pixels)" \
  test "$(differ pano0 pano1)" -gt 10000
check "letting go of the key stops it ($(differ pano1 pano2) pixels)" \
  test "$(differ pano1 pano2)" -lt 100

# Back to Bristol: its map again.
keys BackSpace
sleep 1.5
shot back
check "Back returns to the place before ($(differ start back) pixels)" \
  test "$(differ start back)" -lt 20000
check "still running" kill -0 $app
check "no message boxes" test ! -s "$work/err"
kill $app 2>/dev/null
wait $app 2>/dev/null

e2e_report "explore.sh"
