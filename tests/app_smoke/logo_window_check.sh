#!/bin/sh
# The logo screen, headless and in a real SDL window under a virtual X server:
# the logo held fully shown (stretched from 400x300 to the window), then a run
# where the logo fades out and a basic screen follows. Each time the window
# shows the headless run's last frame.
#   logo_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/logo-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
"$app" --headless --logo-hold --frames 0 --updates 40 --product LogoHoldHeadless$$ \
  --save-last "$dir/held.png" > "$dir/held.txt"
test -s "$dir/held.png"
! grep -q "logos finished" "$dir/held.txt"
"$app" --headless --logo --frames 0 --updates 60 --product LogoHeadless$$ \
  --save-last "$dir/after.png" > "$dir/after.txt"
cat "$dir/after.txt"
grep -q "logos finished" "$dir/after.txt"
test -s "$dir/after.png"
# The held logo: its frame at the picture's corner (stretched twice) and a band
# colour inside, as the device shows an opaque picture: in 5-6-5 bits, so
# (f0,e0,60) is (f7,e3,63) and (06,00,80) is (00,00,84); then the basic
# screen's background and its topmost box.
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --probe 4 4 f7e363 --probe 20 20 000084 --expect "$dir/held.png" \
  -- --logo-hold --frames 0 --seconds 300 --product LogoHoldWindow$$
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --probe 10 10 203040 --probe 520 380 20a040 --expect "$dir/after.png" \
  -- --logo --frames 0 --seconds 300 --product LogoWindow$$ > "$dir/window.txt"
cat "$dir/window.txt"
grep -q "logos finished" "$dir/window.txt"
rm -rf "$dir"
