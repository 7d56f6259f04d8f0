#!/usr/bin/env bash
# usage: linux_frame.sh KELVO_HEX PROBE OUT.png
# The Linux build's first frame, for the web end-to-end tests to compare the
# browser's with: runs a native kelvo_hex on the current X screen (run it
# under scripts/with-xvfb with KELVO_XVFB_SCREEN at the browser's size), saves
# the screen once a frame is drawn, and ends the program with Escape.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"

exe=$1
probe=$2
shot=$3
out=$(mktemp -d)
trap 'stop_program; rm -rf "$out"' EXIT

start_program "$exe" "$out"
wait_window 20 >/dev/null
run_probe "$probe" wait-frame 20 || fail "no frame drawn"
mkdir -p "$(dirname "$shot")"
run_probe "$probe" shoot "$shot" >/dev/null
xdotool key Escape
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || { cat "$out/stderr" >&2; fail "exit status $EXIT_STATUS after Escape"; }
cp "$out/stdout" "${shot%.png}.stdout"
