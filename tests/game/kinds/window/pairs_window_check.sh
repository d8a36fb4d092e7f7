#!/bin/sh
# A find-pairs level played headless with a script of its own, then in a real
# SDL window under a virtual X server with real pointer and key events (see
# pairs_window_driver.cpp): the same pair pays 100 points, the mismatch turns
# back half a second after its second card opened, a card dragged 20 pixels
# with Alt held (cheats on) is in the layout file after exit, and the window
# shows the headless pictures.
#   pairs_window_check.sh <pairs_window_host> <pairs_window_driver>
set -e
host="$1"
driver="$2"
dir="$(pwd)/pairs-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
"$host" --headless --dir "$dir/headless" --seconds 120 --save "$dir/headless-" > "$dir/headless.txt" \
  || { cat "$dir/headless.txt"; exit 1; }
cat "$dir/headless.txt"
grep -qx "points 100" "$dir/headless.txt"
# 0.5 s at 0.01 s a frame (the delay counted down in floats may take one more).
grep -Eqx "turn back after 5[01]" "$dir/headless.txt"
set -- $(grep -x "drag .*" "$dir/headless.txt")
entry="$4 $5 $(($6 + 20)) $7"
layout=data/find_pairs/boards/pairs_field_0
# The entries after the header (21 bytes) and the count.
entries() { od -An -v -t d4 -j 25 "$1" | tr -s ' \n' '  '; }
echo "layout entry wanted: $entry"
entries "$dir/headless/$layout" | grep -q " $entry "
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$driver" "$host" "$dir/window" "$dir/headless-" > "$dir/window.txt" 2>&1 || { cat "$dir/window.txt"; exit 1; }
cat "$dir/window.txt"
grep -qx "pairs checked" "$dir/window.txt"
grep -Eqx "host: turn back after 5[01]" "$dir/window.txt"
entries "$dir/window/$layout" | grep -q " $entry "
cmp "$dir/headless/$layout" "$dir/window/$layout"
cd ..
rm -rf "$dir"
