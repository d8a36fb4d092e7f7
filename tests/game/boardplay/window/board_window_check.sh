#!/bin/sh
# A test level's board played headless with a script of its own, then in a
# real SDL window under a virtual X server with real pointer moves and clicks
# (see board_window_driver.cpp): the window shows the headless pictures at the
# start and after each rest.
#   board_window_check.sh <board_window_host> <board_window_driver>
set -e
host="$1"
driver="$2"
dir="$(pwd)/board-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
"$host" --headless --dir "$dir/headless" --seconds 120 --save-rest "$dir/headless-" > "$dir/headless.txt" \
  || { cat "$dir/headless.txt"; exit 1; }
cat "$dir/headless.txt"
# Both clicks turned the triangle and the board came to rest after each.
test "$(grep -cx "rest" "$dir/headless.txt")" -eq 2
test "$(grep -cx "sound data/sounds/board/rotate" "$dir/headless.txt")" -eq 2
# Each move changed the picture.
! cmp -s "$dir/headless-0.png" "$dir/headless-1.png"
! cmp -s "$dir/headless-1.png" "$dir/headless-2.png"
# SDL's x11 driver leaves blocks of the libraries it loads (D-Bus among them)
# at exit; the headless run above is the one checked for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$driver" "$host" "$dir/window" "$dir/headless-" > "$dir/window.txt" 2>&1 || { cat "$dir/window.txt"; exit 1; }
cat "$dir/window.txt"
grep -qx "board checked" "$dir/window.txt"
# The same board and target in both runs.
test "$(grep -x "host: target.*" "$dir/window.txt")" = "host: $(grep -x "target.*" "$dir/headless.txt")"
cd ..
rm -rf "$dir"
