#!/bin/sh
# The visual holders overlay in a real SDL window under a virtual X server,
# driven with real keys and mouse (see holders_readback.cpp).
#   holders_window_check.sh <holders_smoke> <holders_readback>
set -e
app="$1"
driver="$2"
dir="$(pwd)/holders-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$driver" "$app" "$dir/program" > "$dir/driver.txt" 2>&1 || { cat "$dir/driver.txt"; exit 1; }
cat "$dir/driver.txt"
grep -qx "overlay checked" "$dir/driver.txt"
test -s "$dir/holders-readback.png"
cd ..
rm -rf "$dir"
