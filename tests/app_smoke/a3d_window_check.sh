#!/bin/sh
# The animation test fixture drawn through the device's untransformed path,
# headless and in a real SDL window under a virtual X server: the window must
# show the headless run's last frame, and that frame must show the animation.
#   a3d_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/a3d-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
"$app" --headless --animation --frames 0 --updates 30 --product A3dHeadless$$ --save-last "$dir/headless.png" \
  > "$dir/headless.txt"
test -s "$dir/headless.png"
# The checker square alone covers 120x120 pixels.
drawn=$(sed -n 's/^drawn pixels //p' "$dir/headless.txt")
test "${drawn:-0}" -ge 14000
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --expect "$dir/headless.png" -- --animation --frames 0 --seconds 300 --product A3dWindow$$
rm -rf "$dir" a3d-smoke-A3dHeadless$$ a3d-smoke-A3dWindow$$
