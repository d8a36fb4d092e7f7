#!/bin/sh
# A program crashing at start ("-crash") under a virtual X server: its report
# process shows the "Fatal Error!" window (400x300, "Close Now" alone across
# the width, as no report server is set). The window must show the frame the
# report process drew in memory (left in CORVA_CRASH_PICTURES); a click on
# "Close Now" ends the report, and the program ends by SIGSEGV (139). The
# probes: the window's face left of the button, the button's light left edge
# and dark right edge (8 and 391), and its face in the middle of row 270,
# where a pair of buttons would have had an edge.
#   crash_window_check.sh <app_smoke> <app_readback>
set -e
app="$1"
readback="$2"
dir="$(pwd)/crash-window-$$"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
unset CORVA_CRASH_ANSWERS
CORVA_CRASH_PICTURES="$dir" SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  "$readback" "$app" --title "Fatal Error!" --click 200 280 --status 139 \
  --probe 4 270 D4D0C8 --probe 8 270 FFFFFF --probe 195 270 D4D0C8 --probe 391 270 404040 \
  --expect "$dir/SEHWindow.png" \
  -- -crash --frames 0 --seconds 60 --product CrashWindow$$
# The report was written, and the closed window is in the log's last line.
grep -q "^Exception: Access Violation (code 0xc0000005)" crash.txt
grep -q "Crash report: \[Fatal Error!\] closed" ./*.log
cd ..
rm -rf "$dir"
