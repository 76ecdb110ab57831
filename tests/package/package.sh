#!/usr/bin/env bash
# The .deb from the build tree: its contents and control fields, lintian, the AppStream and
# desktop-entry validators, then an install into a throwaway root with its own package
# database, the installed tourview started there without --data, removal and purge.
# usage: package.sh BUILD_DIR plain|sanitizer LINTIAN_ACCEPTED
set -uo pipefail
build=$1 kind=$2 accepted=$3
if [ "$kind" != plain ]; then
  echo "package test skipped: a sanitizer build is not packaged (the plain suite runs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/../e2e/lib.sh"
e2e_environment
unset QT_QPA_PLATFORM
app=uk.co.tarnwick.tourview

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { tail -30 "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$work"/out/tourview_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls "$work/out"; echo "FAILED: one .deb"; exit 1; }
deb=${debs[0]}

# ---- contents ----
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort > "$work/paths"
has() { grep -qxF "$1" "$work/paths"; }
for path in /usr/bin/tourview /usr/bin/tourtool /usr/share/tourview/BTab.dat \
  /usr/share/tourview/000/J0.dat /usr/share/tourview/mimimi.bmp \
  "/usr/share/applications/$app.desktop" "/usr/share/metainfo/$app.metainfo.xml" \
  "/usr/share/icons/hicolor/48x48/apps/$app.png" "/usr/share/icons/hicolor/128x128/apps/$app.png" \
  "/usr/share/icons/hicolor/256x256/apps/$app.png" "/usr/share/icons/hicolor/scalable/apps/$app.svg" \
  /usr/share/man/man1/tourview.1.gz /usr/share/man/man1/tourtool.1.gz \
  /usr/share/doc/tourview/copyright /usr/share/doc/tourview/changelog.gz; do
  check "package holds $path" has "$path"
done
check "nothing outside /usr" bash -c "! grep -v -e '^/usr\$' -e '^/usr/' -e '^/\$' -e '^\$' '$work/paths'"
check "nothing under /usr/local or /opt" bash -c "! grep -E '^/(usr/local|opt)(/|\$)' '$work/paths'"
dpkg-deb -x "$deb" "$work/x"
for size in 48 128 256; do
  check "icon is ${size}x${size}" test "$(identify -format '%wx%h' \
    "$work/x/usr/share/icons/hicolor/${size}x${size}/apps/$app.png")" = "${size}x${size}"
done
check "copyright file carries the licence" grep -q 'TARNWICK SOFTWARE LICENCE AGREEMENT' \
  "$work/x/usr/share/doc/tourview/copyright"

# ---- control fields ----
dpkg-deb -I "$deb" > "$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
depends=$(field Depends)
for dep in libc6 libqt6widgets6 libqt6gui6 libjpeg62-turbo libfluidsynth3 qt6-wayland \
  fonts-liberation2 fonts-comic-neue fonts-texgyre fonts-dejavu-core; do
  check "depends on $dep" grep -qE "(^|, )$dep( |,|\$)" <<< "$depends"
done
check "recommends a General MIDI SoundFont" grep -q 'sf2-soundfont-gm' <<< "$(field Recommends)"
check "maintainer scripts postinst and postrm" bash -c "grep -q ' postinst ' '$work/info' && grep -q ' postrm ' '$work/info'"
check "installed size stated" test -n "$(field Installed-Size)"

# ---- Debian's checkers ----
suppress=$(grep -v -e '^#' -e '^\s*$' "$accepted" | awk '{print $1}' | paste -sd, -)
lintian --fail-on error,warning ${suppress:+--suppress-tags "$suppress"} "$deb" > "$work/lintian" 2>&1
rc=$?
check "lintian: no errors or unlisted warnings (got $rc)" test $rc -eq 0
[ $rc -eq 0 ] || cat "$work/lintian"
appstreamcli validate --no-net "$work/x/usr/share/metainfo/$app.metainfo.xml" > "$work/appstream" 2>&1
rc=$?
check "appstreamcli validate (got $rc)" test $rc -eq 0
[ $rc -eq 0 ] || cat "$work/appstream"
check "desktop-file-validate" desktop-file-validate "$work/x/usr/share/applications/$app.desktop"

# ---- install into a throwaway root with its own package database ----
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# Maintainer scripts run outside a chroot with DPKG_ROOT set; the root holds none of the
# dependencies.
tdpkg() {
  dpkg --root="$root" --admindir="$root/var/lib/dpkg" --log="$work/dpkg.log" \
    --force-script-chrootless --force-not-root --force-depends --force-bad-path "$@"
}
machine_db=$(md5sum < /var/lib/dpkg/status)
tdpkg -i "$deb" > "$work/dpkg-i" 2>&1
rc=$?
check "dpkg -i into the throwaway root (got $rc)" test $rc -eq 0
[ $rc -eq 0 ] || cat "$work/dpkg-i"
check "package installed there" bash -c "dpkg-query --admindir='$root/var/lib/dpkg' -W -f='\${Status}' tourview | grep -q 'install ok installed'"
check "the machine's own package database unchanged" test "$(md5sum < /var/lib/dpkg/status)" = "$machine_db"
check "machine hive folder 0755" test "$(stat -c %a "$root/var/lib/tarnwick" 2>/dev/null)" = 755
check "machine hive 0644 with the settings key" bash -c "test \"\$(stat -c %a '$root/var/lib/tarnwick/machine.ini')\" = 644 && grep -qF '[SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0\\2.0]' '$root/var/lib/tarnwick/machine.ini'"

tourview=$root/usr/bin/tourview
check "--version is the package's ($version)" test "$(timeout 30 "$tourview" --version 2>/dev/null)" = "tourview $version"

# The installed program on its default data folder, its machine hive where the package made
# it; nothing it does may change a file under /usr.
export TOURVIEW_MACHINE_HIVE=$root/var/lib/tarnwick/machine.ini
snapshot() { find "$root/usr" -printf '%p %s %m %T@\n' | sort; }
snapshot > "$work/usr-before"
timeout 120 "$tourview" --screen 800x600 --screenshot "$work/installed.png" 2> "$work/err-installed"
rc=$?
check "installed tourview on its own data exits 0 (got $rc)" test $rc -eq 0
check "no box: the data folder was found" bash -c "! grep -q 'Rondavue Demo' '$work/err-installed'"
check "first screen is the control screen's blue" test "$(pixel installed 5 5)" = "0,40,64"
check "screenshot is 800x600" test "$(identify -format '%wx%h' "$work/installed.png" 2>/dev/null)" = 800x600
snapshot > "$work/usr-after"
check "nothing under /usr changed" cmp -s "$work/usr-before" "$work/usr-after"
check "settings written to the machine hive" grep -q StateBits "$TOURVIEW_MACHINE_HIVE"
[ -n "${KEEP_SCREENSHOT:-}" ] && cp "$work/installed.png" "$KEEP_SCREENSHOT"

# ---- removal: every file of the package goes; purge takes the machine hive ----
others() { (cd "$root" && find . -mindepth 1 -path ./var/lib/dpkg -prune -o -print | sed 's|^\.||' | sort); }
tdpkg -r tourview > "$work/dpkg-r" 2>&1
rc=$?
check "dpkg -r (got $rc)" test $rc -eq 0
others > "$work/after-remove"
check "after removal only the machine hive is left" \
  test "$(paste -sd' ' "$work/after-remove")" = "/var /var/lib /var/lib/tarnwick /var/lib/tarnwick/machine.ini"
tdpkg --purge tourview > "$work/dpkg-p" 2>&1
rc=$?
check "dpkg --purge (got $rc)" test $rc -eq 0
others > "$work/after-purge"
check "after purge nothing is left" test "$(paste -sd' ' "$work/after-purge")" = "/var /var/lib"
check "purged from the throwaway database" bash -c "! dpkg-query --admindir='$root/var/lib/dpkg' -W tourview > /dev/null 2>&1"
[ "$failed" -eq 0 ] || { echo "--- left after removal:"; cat "$work/after-remove"; echo "--- after purge:"; cat "$work/after-purge"; }

e2e_report "package"
