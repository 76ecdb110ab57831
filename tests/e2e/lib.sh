# Shared by the end-to-end scripts: a private work folder and environment, checks, and a
# summary that shows the program's own standard error when something failed.
# Source it after setting `work`; the scripts save the program's standard error as
# $work/err*.

# Everything the program reads from its environment points into the work folder, whatever
# the caller's shell holds.
e2e_environment() {
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
  export XDG_RUNTIME_DIR=$work/runtime TOURVIEW_MESSAGE_BOXES=print
  export TOURVIEW_MACHINE_HIVE=$work/hives/machine.ini TOURVIEW_USER_HIVE=$work/hives/user.ini
  mkdir -p "$HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # The user has ticked "Don't show this at startup": the help window would cover the
  # screens these scripts click and compare.
  mkdir -p "$work/hives"
  local key='SOFTWARE\Tarnwick Software Ltd\Tarnwick Rondavue Demo 2.0\2.0'
  printf '[%s]\n"StateBits"=dword:00000001\n' "$key" > "$TOURVIEW_USER_HIVE"
  cp "$TOURVIEW_USER_HIVE" "$TOURVIEW_MACHINE_HIVE"
}

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

# Prints the summary, and on failure every saved standard error of the program; the
# status says whether everything passed.
e2e_report() {  # e2e_report NAME
  echo "$1: $passed passed, $failed failed"
  if [ "$failed" -ne 0 ]; then
    local f
    for f in "$work"/err*; do
      [ -s "$f" ] || continue
      echo "--- standard error of tourview ($(basename "$f")):"
      cat "$f"
    done
  fi
  [ "$failed" -eq 0 ]
}

# Screen shots of the whole X screen, compared and read back.
shot() { import -window root "$work/$1.png"; }
# Pixels that differ between two screen shots.
differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
# The colour of the screen pixel at x,y as r,g,b.
pixel() {
  convert "$work/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Starts TOURVIEW on $work/data in an 800x600 stage at $ox,$oy and waits until the intro
# has given way to a screen whose mini map (or map) covers a point below and right of the
# start window. The program's process is $app.
start_data_800() {  # start_data_800 TOURVIEW
  "$1" --data "$work/data" --screen 800x600 2>> "$work/err" &
  app=$!
  for _ in $(seq 80); do
    sleep 0.5
    shot wait
    case "$(pixel wait $((ox + 700)) $((oy + 500)))" in 0,40,64 | 0,0,0) ;; *) return 0 ;; esac
  done
  return 1
}
stop_program() { kill $app 2>/dev/null; wait $app 2>/dev/null; }
