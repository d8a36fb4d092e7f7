#!/bin/sh
# A screen of the GUI screen system after a scripted click on two overlapping
# controls, headless and in a real SDL window under a virtual X server: the
# click reaches the topmost control in both, and the window shows the
# headless run's last frame.
#   gui_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/gui-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
"$app" --headless --gui --script --frames 0 --updates 40 --product GuiHeadless$$ --save-last "$dir/headless.png" \
  > "$dir/headless.txt"
cat "$dir/headless.txt"
# The widget callback of the topmost control only, and the dispatch's receiver.
grep -qx "select press top 40,50" "$dir/headless.txt"
! grep -q "select press lower" "$dir/headless.txt"
grep -qx "receiver top" "$dir/headless.txt"
test -s "$dir/headless.png"
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --expect "$dir/headless.png" -- --gui --script --frames 0 --seconds 300 \
  --product GuiWindow$$ > "$dir/window.txt"
cat "$dir/window.txt"
grep -q "select press top 40,50" "$dir/window.txt"
rm -rf "$dir"
