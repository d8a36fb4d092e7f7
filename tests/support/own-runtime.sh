#!/bin/sh
# Runs a test's command with a runtime folder ($XDG_RUNTIME_DIR) of its own,
# private (mktemp makes it 0700) and removed after: the single-instance locks
# its programs take are then neither the player's nor another test's, and
# the copies the command starts share it.
dir=$(mktemp -d "${TMPDIR:-/tmp}/corva-runtime-$$-XXXXXX") || exit 1
XDG_RUNTIME_DIR=$dir "$@"
status=$?
rm -rf "$dir"
exit $status
