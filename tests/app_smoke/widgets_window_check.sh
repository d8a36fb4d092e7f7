#!/bin/sh
# The sample widget screen after a scripted click and typing, drawn through
# the device headless and in a real SDL window under a virtual X server: the
# window must show the headless run's last frame.
#   widgets_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/widgets-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
# The click gave the edit box the focus and the typing reached it.
"$app" --headless --widgets --script --frames 0 --updates 60 --product WidgetsHeadless$$ --save-last "$dir/headless.png" \
  > "$dir/headless.txt"
grep -qx "edit text PlayerOne" "$dir/headless.txt"
test -s "$dir/headless.png"
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --expect "$dir/headless.png" -- --widgets --script --frames 0 --seconds 300 \
  --product WidgetsWindow$$
rm -rf "$dir"
