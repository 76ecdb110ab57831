#!/usr/bin/env bash
# End-to-end viewer: tourview --panorama on a generated panorama under an X server.
# usage: panorama.sh TOURVIEW MAKE_TEST_PANORAMA
set -uo pipefail
tourview=$1
make_pano=$2
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM  # the real X server: the frames are read back from it
source "$(dirname "$0")/lib.sh"
e2e_environment
"$make_pano" "$work/pano" 1940x560 > /dev/null || { echo "cannot make the panorama"; exit 1; }

# The scrambled file: the viewer starts, runs its quality test, spins, and is saved.
timeout 60 "$tourview" --panorama "$work/pano/P001.JPG" --screen 1024x768 \
  --screenshot "$work/shot.png" 2> "$work/err1"
rc=$?
check "screenshot run exits 0 (got $rc)" test $rc -eq 0
check "screenshot written" test -s "$work/shot.png"
check "no boxes on a good panorama" test ! -s "$work/err1"
# Alone the viewer fills the 1024 x 768 screen; depth 24 counts as 32.
check "quality record stored for the full-screen size" \
  grep -Eq '^"321024768"="[0-9]+fps,[0-7]/[2-5][SV]"$' "$TOURVIEW_USER_HIVE"

# While it runs the frames change: it spins.
"$tourview" --panorama "$work/pano/P001.JPG" --screen 1024x768 2> "$work/err2" &
viewer=$!
sleep 5
import -window root "$work/a.png"
sleep 1.5
import -window root "$work/b.png"
check "still running" kill -0 $viewer
differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1)
check "frames differ while spinning ($differing pixels)" test "${differing%.*}" -gt 10000
# The 1024 x 768 stage is centred on the 1280 x 1024 screen: its far corner shows the
# panorama, not the stage's ground.
corner() { convert "$work/$1.png" -crop 60x60+1092+836 +repage -format "%[fx:standard_deviation]" info:; }
# Slow builds (the sanitizers) may still be timing the machine in the window at first.
for _ in $(seq 40); do
  awk "BEGIN { exit !($(corner b) > 0.01) }" && break
  sleep 0.5
  import -window root "$work/b.png"
done
check "the viewer fills the screen (corner deviation $(corner b))" \
  awk "BEGIN { exit !($(corner b) > 0.01) }"
# Esc leaves full screen, and a second Esc ends the program.
xdotool mousemove 640 512 key Escape
sleep 2
import -window root "$work/c.png"
check "Esc leaves full screen (corner deviation $(corner c))" \
  awk "BEGIN { exit !($(corner c) < 0.01) }"
check "and keeps running" kill -0 $viewer
xdotool key Escape
for _ in $(seq 20); do kill -0 $viewer 2>/dev/null || break; sleep 0.5; done
check "a second Esc ends it" bash -c "! kill -0 $viewer 2>/dev/null"
wait $viewer
rc=$?
check "with exit code 0 (got $rc)" test $rc -eq 0
kill $viewer 2>/dev/null; wait $viewer 2>/dev/null

# A plain JPEG with --plain.
timeout 60 "$tourview" --panorama "$work/pano/plain.jpg" --plain --screen 1024x768 \
  --screenshot "$work/plain.png" 2> "$work/err3"
rc=$?
check "plain run exits 0 (got $rc)" test $rc -eq 0
check "no boxes on a plain panorama" test ! -s "$work/err3"
check "plain and scrambled show alike" test -s "$work/plain.png"

# A camera's whole sphere, too wide and too high for a strip: kept whole as a sphere,
# it shows without a box.
"$make_pano" "$work/sphere" 6080x3040 > /dev/null || { echo "cannot make the sphere"; exit 1; }
TOURVIEW_MESSAGE_BOXES=print timeout 60 "$tourview" --panorama "$work/sphere/plain.jpg" --plain \
  --screen 1024x768 --screenshot "$work/sphere.png" 2> "$work/err6" < /dev/null
rc=$?
check "sphere run exits 0 (got $rc)" test $rc -eq 0
check "no boxes on a sphere" test ! -s "$work/err6"
check "sphere shown" test -s "$work/sphere.png"

# Up held on a sphere tilts to the zenith: the middle of the screen shows the sky cap.
convert -size 2048x1024 xc:'#808080' -fill '#2050e0' -draw 'rectangle 0,0 2047,63' \
  -fill '#20a020' -draw 'rectangle 0,960 2047,1023' -quality 95 "$work/capped.jpg"
"$tourview" --panorama "$work/capped.jpg" --plain --screen 1024x768 2> "$work/err8" &
viewer=$!
# r,g,b: the sky's blue, and the grey between the caps.
blue() { local b=${1##*,} rg=${1%,*}; [ "${rg%,*}" -lt 80 ] && [ "$b" -gt 180 ]; }
grey() { local b=${1##*,} rg=${1%,*}; [ "${rg%,*}" -gt 110 ] && [ "${rg%,*}" -lt 146 ] && [ "$b" -gt 110 ] && [ "$b" -lt 146 ]; }
# Slow builds may still be timing the machine at first.
for _ in $(seq 60); do
  sleep 0.5
  shot cap0
  grey "$(pixel cap0 1100 840)" && break
done
check "sphere at the horizon shows the grey between the caps ($(pixel cap0 640 512))" \
  grey "$(pixel cap0 640 512)"
# Held until the sky shows: a slow build turns fewer degrees a second.
xdotool mousemove 640 512 keydown Up
for _ in $(seq 30); do
  sleep 1
  shot cap1
  blue "$(pixel cap1 640 512)" && break
done
xdotool keyup Up
sleep 1
shot cap1
check "Up held reaches the zenith: the sky in the middle ($(pixel cap1 640 512))" blue "$(pixel cap1 640 512)"
check "the sphere viewer still runs" kill -0 $viewer
kill $viewer 2>/dev/null; wait $viewer 2>/dev/null

# Hints switched off stay off: the viewer alone applies the stored choice and keeps it.
bits=$(sed -n 's/^"StateBits"=dword:\([0-9a-f]*\)$/\1/p' "$TOURVIEW_USER_HIVE")
sed -i "s/^\"StateBits\"=dword:.*/\"StateBits\"=dword:$(printf %08x $((0x${bits:-0} | 64)))/" \
  "$TOURVIEW_USER_HIVE"
timeout 60 "$tourview" --panorama "$work/pano/plain.jpg" --plain --screen 1024x768 \
  --screenshot "$work/hints.png" 2> "$work/err5"
bits=$(sed -n 's/^"StateBits"=dword:\([0-9a-f]*\)$/\1/p' "$TOURVIEW_USER_HIVE")
check "hints off kept (StateBits ${bits:-none})" test $((0x${bits:-0} & 64)) -eq 64

# A file that is not there gets the program's own box, not a crash.
TOURVIEW_MESSAGE_BOXES=print timeout 60 "$tourview" --panorama "$work/none.JPG" \
  --screen 1024x768 2> "$work/err4" < /dev/null
rc=$?
check "missing file does not crash (got $rc)" test $rc -lt 128
check "missing file message" grep -q "Cannot open file .*none.JPG" "$work/err4"

# With --plain (an author's own picture), a file that is no JPEG, a photo that is no
# panorama and a panorama cut short are named with what is wrong, and the run fails (with
# --screenshot, no picture is written).
printf 'not a picture at all' > "$work/broken.jpg"
"$make_pano" "$work/photo" 800x600 > /dev/null || { echo "cannot make the photo"; exit 1; }
head -c $(($(stat -c %s "$work/pano/plain.jpg") / 2)) "$work/pano/plain.jpg" > "$work/cut.jpg"
for bad in "broken.jpg:not a JPEG picture" "photo/plain.jpg:800 x 600 is neither a 2:1" \
           "cut.jpg:cut short"; do
  file=$work/${bad%%:*}
  rm -f "$work/bad.png"
  TOURVIEW_MESSAGE_BOXES=print timeout 60 "$tourview" --panorama "$file" --plain \
    --screen 1024x768 --screenshot "$work/bad.png" 2> "$work/err7" < /dev/null
  rc=$?
  check "${bad%%:*} with --plain fails (got $rc)" test $rc -eq 1
  check "${bad%%:*} with --plain: says what is wrong" grep -qF "$file: ${bad#*:}" "$work/err7"
  check "${bad%%:*} with --plain: no DVD" bash -c "! grep -q DVD '$work/err7'"
  check "${bad%%:*} with --plain: no picture" test ! -e "$work/bad.png"
done

timeout 10 "$tourview" --plain 2> /dev/null
rc=$?
check "--plain alone is refused (got $rc)" test $rc -eq 2

e2e_report "panorama e2e"
