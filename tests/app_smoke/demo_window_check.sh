#!/bin/sh
# A demo recorded headless with scripted input, played back headless and in a
# real SDL window under a virtual X server: the window must show the same
# last frame as the headless playback.
#   demo_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/demo-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
demo="$dir/scene.dmo"
"$app" --headless --scene --script --frames 0 --updates 60 --product DemoRecord$$ -demofile="$demo"
test -s "$demo"
"$app" --headless --scene --frames 0 --freeze 60 --updates 90 --product DemoHeadless$$ --save-last "$dir/headless.png" \
  -play -demofile="$demo"
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --expect "$dir/headless.png" -- --scene --freeze 60 --frames 0 --seconds 300 \
  --product DemoWindow$$ -play -demofile="$demo"
rm -rf "$dir"
