#!/usr/bin/env bash
# End-to-end Setup: the download is made and unpacked, Setup is driven through its pages
# with key presses and starts the installed program, and the uninstall menu entry's Exec
# line removes everything again. Pages are told apart by their window captions.
# usage: setup.sh SETUP TOURVIEW TOURTOOL BRITAIN_SOURCES CACHE_DIR MAKE_DOWNLOAD
# With KEEP_E2E=DIR set, the screen shots are copied there at the end.
set -uo pipefail
setup=$1 tourview=$2 tourtool=$3 sources=$4 cache=$5 make_download=$6
work=$(mktemp -d)
account=
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP_E2E:-}" ] && cp "$work"/*.png "$KEEP_E2E"/; rm -rf "$work"; [ -n "$account" ] && userdel -f "$account" 2>/dev/null' EXIT
unset QT_QPA_PLATFORM
source "$(dirname "$0")/lib.sh"
e2e_environment
export XDG_DATA_HOME=$HOME/.local/share

# Run as root, Setup, the program and the uninstaller run as a throwaway unprivileged
# account, as a user runs them, so that permissions hold; the account goes at the end.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    "tvsetup$$" 2> /dev/null; then
    account=tvsetup$$
    as_user=(setpriv --reuid="$(id -u "$account")" --regid="$(id -g "$account")" --clear-groups --)
    [ -n "${XAUTHORITY:-}" ] && cp "$XAUTHORITY" "$work/xauthority" && export XAUTHORITY=$work/xauthority
  else
    echo "NOTE: no unprivileged account can be made here, so Setup runs as root"
  fi
fi

# Where a user's run puts things. A run as root takes its folders from the machine hive,
# which names the same places, so it never reaches the real /opt or /usr.
opt=$HOME/.local/opt
install=$opt/Tarnwick/Rondavue\ Demo\ \(Vizuzoz\)\ 2.0
apps=$XDG_DATA_HOME/applications
uninstaller=$XDG_DATA_HOME/tarnwick/TWK_UNIN
display='Tarnwick Rondavue Demo (Vizuzoz) 2.0'
printf '\n[%s]\n"ProgramFilesDir"="%s"\n"SystemRoot"="%s"\n' \
  'SOFTWARE\Microsoft\Windows\CurrentVersion' "$opt" "$XDG_DATA_HOME/tarnwick" \
  >> "$TOURVIEW_MACHINE_HIVE"
printf '\n[%s]\n"Common Programs"="%s"\n' \
  'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' "$apps" \
  >> "$TOURVIEW_MACHINE_HIVE"
hive=$TOURVIEW_USER_HIVE
[ "$(id -u)" -eq 0 ] && [ -z "$account" ] && hive=$TOURVIEW_MACHINE_HIVE

# Waits for a top-level window with exactly this caption and gives it the keyboard; its id
# is $win.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][().*^$]/\\&/g')\$" 2>/dev/null | tail -1)
    if [ -n "$id" ]; then
      sleep 0.5
      timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null
      win=$id
      return 0
    fi
    sleep 0.2
  done
  return 1
}
key() { xdotool key --delay 80 "$@"; sleep 0.5; }

# The arguments of a desktop entry's Exec value, one a line, split as a launcher splits them.
exec_args() {
  local v=$1 s= out= i c q=0 any=0
  for ((i = 0; i < ${#v}; i++)); do
    c=${v:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      c=${v:i:1}
      case $c in s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; esac
    fi
    s+=$c
  done
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    if [ $q -eq 1 ] && [ "$c" = '\' ]; then
      i=$((i + 1))
      out+=${s:i:1}
    elif [ "$c" = '"' ]; then
      q=$((1 - q)) any=1
    elif [ "$c" = '%' ] && [ "${s:i+1:1}" = '%' ]; then
      i=$((i + 1)) out+='%'
    elif [ "$c" = ' ' ] && [ $q -eq 0 ]; then
      [ $any -eq 1 ] && printf '%s\n' "$out"
      out= any=0
    else
      out+=$c any=1
    fi
  done
  [ $any -eq 1 ] && printf '%s\n' "$out"
}

# The download, unpacked.
"$make_download" "$setup" "$tourview" "$tourtool" "$sources" "$work/download.tar.gz" "$cache" \
  > /dev/null || { echo "FAILED: the download"; exit 1; }
mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$work/download.tar.gz"
check "the download unpacks to one folder" test "$(ls "$work/unpacked")" = tourview-2.0
package=$work/unpacked/tourview-2.0
check "it holds Setup" test -x "$package/Setup"
check "and Twk360 with the program and its data" \
  test -x "$package/Twk360/tourview" -a -s "$package/Twk360/BTab.dat" -a -s "$package/Twk360/000/J0.dat"

# The destination already exists and holds a file of the user's.
mkdir -p "$install"
echo "my notes" > "$install/notes.txt"
[ -n "$account" ] && chown -R "$account:" "$work"

# The wizard, page by page.
(cd "$package" && exec "${as_user[@]}" ./Setup) 2> "$work/err-setup" &
app=$!
check "page 1: Welcome" window "Welcome"
shot page1-welcome
key Return
check "page 2: the licence" window "Software Licence Agreement"
shot page2-licence
key Escape # "No": the stop question, answered No in print mode, and the page again
sleep 1
check "No asks the stop question" grep -qx "Stopping Setup: Are you sure you want to stop Setup now? If you stop now, you can install later by double-clicking the download.exe file again." "$work/err-setup"
check "and the licence page comes back" window "Software Licence Agreement"
key Return
check "page 3: the names" window "Your Name"
owner=$(getent passwd "$(id -u ${account:+"$account"})" | cut -d: -f5 | cut -d, -f1)
if [ -z "$owner" ]; then
  xdotool type --delay 40 "Ann Example"
  key Tab
fi
xdotool type --delay 40 "Example Ltd  "
sleep 0.5
shot page3-name
key Return
check "page 4: the destination" window "Destination Directory"
shot page4-destination
# The home folder could never be removed again: refused, and the page comes back as typed.
key ctrl+a
xdotool type --delay 40 "~"
key Return
check "the home folder is refused" grep -qx "Tarnwick Setup Error: Error: cannot install into $HOME - it is your home folder, a system folder or a folder that holds one, which could never be uninstalled. Please choose a directory of its own, such as $install." "$work/err-setup"
check "and page 4 comes back" window "Destination Directory"
key ctrl+a
xdotool type --delay 40 "$install"
sleep 0.5
key Return
check "page 5: installed" window "Install Complete"
shot page5-complete
key space # "Run application now"
shot page5-ticked
key Return

# Setup became the installed program, started with its own path.
sleep 2
check "Setup became the installed program" \
  test "$(tr '\0' '\n' < /proc/$app/cmdline 2>/dev/null)" = "$install/tourview"$'\n'"$install/tourview"
first=
for _ in $(seq 120); do
  sleep 0.5
  shot wait
  # The control screen's Go To box, white on the dark blue screen.
  if [ "$(pixel wait 180 272)" = "255,255,255" ] && [ "$(pixel wait 20 740)" != "0,0,128" ]; then
    first=yes
    break
  fi
done
check "the installed program shows its first screen" test -n "$first"
cp "$work/wait.png" "$work/tourview-first-screen.png"
check "the files moved out of the package" test ! -e "$package/Twk360"
check "and into the destination" test -x "$install/tourview" -a -s "$install/BTab.dat"
check "beside the user's file" test "$(cat "$install/notes.txt")" = "my notes"

entry=$apps/$display.desktop
remove=$apps/Uninstall\ $display.desktop
check "the menu entry is valid" desktop-file-validate "$entry"
check "the uninstall entry is valid" desktop-file-validate "$remove"
check "the menu entry starts the program" test "$(exec_args "$(sed -n 's/^Exec=//p' "$entry")")" = "$install/tourview"
check "the names are kept without trailing spaces" grep -qx '"Company"="Example Ltd"' "$hive"
check "the installed path is registered" grep -qxF "\"Path\"=\"$install\"" "$hive"
check "and the removal command" grep -qF 'Uninstall\Tarnwick Rondavue Demo (Vizuzoz) 2.0]' "$hive"
mapfile -t uninstall < <(exec_args "$(sed -n 's/^Exec=//p' "$remove")")
check "the uninstall entry runs the uninstaller with four arguments" \
  test "${#uninstall[@]}" -eq 5 -a "${uninstall[0]}" = "$uninstaller" -a "${uninstall[1]}" = "$display"

# Removal is refused while the program runs.
"${as_user[@]}" "${uninstall[@]}" 2> "$work/err-running"
check "uninstall is refused while the program runs" grep -qx "Tarnwick Uninstall Error:: Error: $display is running, so can't be uninstalled." "$work/err-running"
kill $app
wait $app 2>/dev/null

# Declined in print mode: nothing goes.
"${as_user[@]}" "${uninstall[@]}" 2> "$work/err-declined"
check "the confirmation is asked" grep -qx "Confirm, Please:: Are you sure you want to remove $display and all its components?" "$work/err-declined"
check "No removes nothing" test -x "$install/tourview" -a -e "$entry"

# Confirmed with real boxes.
env -u TOURVIEW_MESSAGE_BOXES "${as_user[@]}" "${uninstall[@]}" 2> "$work/err-uninstall" &
remover=$!
check "the uninstall window asks" window "Confirm, Please:"
xdotool windowmove "$win" 252 520 # below the window it stands over, for the picture
sleep 0.5
shot uninstall-confirm
key Return
check "the report comes" window "$display Uninstall Finished"
xdotool windowmove "$win" 252 520
sleep 0.5
shot uninstall-report
key Return
wait $remover
check "the installed files are gone, the user's file stays" test "$(ls -A "$install")" = notes.txt
check "with its contents" test "$(cat "$install/notes.txt")" = "my notes"
check "its parent stays" test -d "$opt/Tarnwick"
check "both menu entries are gone" test ! -e "$entry" -a ! -e "$remove"
check "the registry keys and values Setup wrote are gone" bash -c "! grep -qE 'App Paths.tourview|Uninstall.Tarnwick|^\"(Name|Company)\"=' '$hive'"
check "the viewer's own settings stay" grep -q '^"StateBits"=' "$hive"
check "the uninstaller stays" test -x "$uninstaller"
check "no other boxes" test ! -s "$work/err-uninstall"

e2e_report "setup e2e"
