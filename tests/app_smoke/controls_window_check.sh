#!/bin/sh
# A screen with a string button that has a tooltip and an edit box: typing
# fills the edit box, the cursor resting on the button shows its tooltip after
# the hover time, and a click presses the button, headless and in a real SDL
# window under a virtual X server; the window shows the headless run's last
# frame.
#   controls_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/controls-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
"$app" --headless --controls --script --frames 0 --updates 160 --product ControlsHeadless$$ \
  --save-last "$dir/headless.png" > "$dir/headless.txt"
cat "$dir/headless.txt"
grep -qx "edit text Tip" "$dir/headless.txt"
grep -qx "tooltip shown" "$dir/headless.txt"
test "$(grep -cx "button pressed" "$dir/headless.txt")" -eq 1
test -s "$dir/headless.png"
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --expect "$dir/headless.png" -- --controls --script --frames 0 --seconds 300 \
  --product ControlsWindow$$ > "$dir/window.txt"
cat "$dir/window.txt"
grep -qx "tooltip shown" "$dir/window.txt"
grep -qx "button pressed" "$dir/window.txt"
rm -rf "$dir"
