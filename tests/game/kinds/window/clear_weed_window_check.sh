#!/bin/sh
# A clear-weed level played headless with a script of its own, then in a real
# SDL window under a virtual X server with real pointer moves and clicks (the
# board window check's driver): the left click turns a group into a chain
# through two weeds, "weed_submit" plays twice and the bar counts 2 once the
# weeds have landed; the window shows the headless pictures at the start and
# after each rest.
#   clear_weed_window_check.sh <clear_weed_window_host> <board_window_driver>
set -e
host="$1"
driver="$2"
dir="$(pwd)/clear-weed-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
"$host" --headless --dir "$dir/headless" --seconds 120 --save-rest "$dir/headless-" > "$dir/headless.txt" \
  || { cat "$dir/headless.txt"; exit 1; }
cat "$dir/headless.txt"
# Up to the first rest: two weeds cleared, both landed in the bar.
first="$(sed -n '/^ready$/,/^rest$/p' "$dir/headless.txt")"
test "$(echo "$first" | grep -cx "sound data/sounds/board/weed_submit")" -eq 2
test "$(echo "$first" | grep -cx "sound data/sounds/board/gather_flowers_detonate")" -eq 2
# The bar before the move and once the weeds landed.
test "$(grep -x "bar .*" "$dir/headless.txt" | sed -n 1p)" = "bar 0 of 19"
test "$(grep -x "bar .*" "$dir/headless.txt" | sed -n 2p)" = "bar 2 of 19"
test "$(grep -cx "rest" "$dir/headless.txt")" -eq 2
! cmp -s "$dir/headless-0.png" "$dir/headless-1.png"
# SDL's x11 driver leaves blocks of the libraries it loads (D-Bus among them)
# at exit; the headless run above is the one checked for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$driver" "$host" "$dir/window" "$dir/headless-" > "$dir/window.txt" 2>&1 || { cat "$dir/window.txt"; exit 1; }
cat "$dir/window.txt"
grep -qx "board checked" "$dir/window.txt"
test "$(grep -x "host: target.*" "$dir/window.txt")" = "host: $(grep -x "target.*" "$dir/headless.txt")"
# The real clicks cleared the same two weeds.
test "$(grep -cx "host: sound data/sounds/board/weed_submit" "$dir/window.txt")" -eq \
  "$(grep -cx "sound data/sounds/board/weed_submit" "$dir/headless.txt")"
grep -qx "host: bar 2 of 19" "$dir/window.txt"
cd ..
rm -rf "$dir"
