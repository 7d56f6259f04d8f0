#!/usr/bin/env bash
# usage: startup.sh KELVO_HEX PROBE escape|sigint WIDTHxHEIGHT
# One normal run: the start-up report on stdout, one fullscreen window
# "Kelvo Game" of the screen's size, then an end by Escape or by SIGINT with
# status 0 and nothing on stderr.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

exe=$1
probe=$2
quit=$3
want_w=${4%x*}
want_h=${4#*x}

read -r screen_w screen_h < <(screen_size)
[ "$screen_w x $screen_h" = "$want_w x $want_h" ] ||
  fail "the X screen is ${screen_w}x$screen_h, expected ${want_w}x$want_h"

out=$(mktemp -d)
trap 'stop_program; rm -rf "$out"' EXIT

start_program "$exe" "$out"
window=$(wait_window 20)

name=$(xdotool getwindowname "$window")
[ "$name" = "Kelvo Game" ] || fail "window title is '$name'"
info=$(xwininfo -id "$window")
geometry() { sed -n "s/^ *$1: *\(-\?[0-9]*\)$/\1/p" <<<"$info"; }
[ "$(geometry Width)x$(geometry Height)" = "${want_w}x$want_h" ] ||
  fail "window is $(geometry Width)x$(geometry Height), expected ${want_w}x$want_h"
[ "$(geometry 'Absolute upper-left X'),$(geometry 'Absolute upper-left Y')" = "0,0" ] ||
  fail "fullscreen window is not at the screen's origin"
note "window $window '$name' ${want_w}x$want_h at 0,0"

# Only end it once the loop draws, so the quit reaches the running loop.
wait_frame "$probe" 20 || fail "no frame drawn"
case $quit in
  escape) xdotool key Escape ;;
  sigint) kill -INT "$PROGRAM_PID" ;;
  *) fail "unknown way to quit: $quit" ;;
esac
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || { cat "$out/stderr" >&2; fail "exit status $EXIT_STATUS after $quit"; }

expected_stdout "$exe" "$want_w" "$want_h"
check_stdout "$out/stdout" "${#STDOUT_PATTERNS[@]}"
check_empty_stderr "$out/stderr"
note "stdout:"
cat "$out/stdout"
echo "PASS: start-up report, window and end by $quit"
