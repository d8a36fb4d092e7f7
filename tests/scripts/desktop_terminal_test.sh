#!/usr/bin/env bash
# The tests run from a terminal of a desktop whose DISPLAY names a live X
# server (here a virtual one of this test's own) and that has no session bus:
# - every test CTest knows leaves the caller's DISPLAY, WAYLAND_DISPLAY and
#   DBUS_SESSION_BUS_ADDRESS out of its environment;
# - tests that run the game and the application headless (a whole recorded
#   game, the single-instance lock, the second start, the smoke frames) and
#   one that makes its own X server pass there, each run by CTest with the
#   properties the build gives it.
# Usage: desktop_terminal_test.sh CTEST BUILD_DIR
set -euo pipefail
ctest=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corva-desktop-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

"$ctest" --test-dir "$build" --show-only=json-v1 > "$scratch/tests.json"
python3 - "$scratch/tests.json" <<'EOF'
import json
import sys

wanted = ["DISPLAY=unset:", "WAYLAND_DISPLAY=unset:", "DBUS_SESSION_BUS_ADDRESS=unset:"]
tests = json.load(open(sys.argv[1]))["tests"]
bad = []
for test in tests:
    changes = []
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT_MODIFICATION":
            changes = prop["value"]
    missing = [w for w in wanted if w not in changes]
    if missing:
        bad.append("%s: %s" % (test["name"], " ".join(missing)))
if not tests or bad:
    print("tests that keep the caller's desktop in their environment (%d of %d):" % (len(bad), len(tests)))
    print("\n".join(bad[:20]))
    sys.exit(1)
EOF

# The chosen tests with everything the build registered for them, their
# environment and working folder included; CTest keeps its own records of
# this run here, apart from the build's.
{
  echo "subdirs(\"$build/tests/game/replay\")"
  echo "subdirs(\"$build/tests/game/menus\")"
  echo "subdirs(\"$build/tests/app_smoke\")"
  echo "subdirs(\"$build/tests/platform/window\")"
} > "$scratch/CTestTestfile.cmake"
chosen='^(replay\.Recordings/Replay\.EndsWithItsExpectedFilesAndFrame/first_run|replay\.SecondStart\.|menus\.InstanceLock\.|app\.smoke\.frames$|window\.hover\.x11_rest_and_leave$)'

# No session bus is known, so the system's D-Bus library would try to start
# one through the X server for a test that kept DISPLAY.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  ctest=$1 scratch=$2 chosen=$3
  # DISPLAY names an X server that is up, as in a desktop terminal.
  xdpyinfo > /dev/null
  echo "DISPLAY=$DISPLAY"
  "$ctest" --test-dir "$scratch" -R "$chosen" --output-on-failure -j 2 | tee "$scratch/run.log"
  # All five ran and passed: none was left out of the build or skipped.
  test "$(grep -c "^ *[0-9]*/5 Test *#[0-9]*: .* Passed " "$scratch/run.log")" -eq 5
' desktop "$ctest" "$scratch" "$chosen"
