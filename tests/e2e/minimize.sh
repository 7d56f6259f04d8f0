#!/usr/bin/env bash
# usage: minimize.sh KELVO_HEX PROBE SHOT_DIR
# Under a window manager (openbox): the program shown draws, minimized
# (WM_STATE Iconic) it presents no frame and takes at most 1 % of a core
# over 5 s, restored it draws again at once, the picture it left. Then
# Escape. The swaps are counted at the X server (swaps.py); the CPU time is
# that of the process that runs the program (under Wine, the program's own
# process). Screenshots and reports stay in SHOT_DIR.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"

exe=$1
probe=$2
shots=$3
mkdir -p "$shots"
out=$(mktemp -d)
trap 'stop_program; stop_window_manager; rm -rf "$out"' EXIT
read -r width height < <(screen_size)

# count SECONDS NAME: swaps.py's count over SECONDS, kept in
# SHOT_DIR/minimize-NAME.txt.
count() {
  "$here/swaps.py" "$1" "$pid" >"$shots/minimize-$2.txt"
  note "$2: $(tr '\n' ' ' <"$shots/minimize-$2.txt")"
}

# no_swaps_now: half a second (scaled: longer than a frame takes) without a
# swap.
no_swaps_now() {
  count "$(scaled 0.5)" settling
  [ "$(value swaps "$shots/minimize-settling.txt")" -eq 0 ]
}

iconic() { [ "$(wm_state "$window")" = Iconic ]; }
normal() { [ "$(wm_state "$window")" = Normal ]; }

start_window_manager "$out"
start_program "$exe" "$out"
window=$(wait_window 20)
wait_frame "$probe" 20 || fail "no frame drawn"
pid=$(program_process "$exe")
note "window $window, process $pid ($(cat "/proc/$pid/comm")), state $(wm_state "$window")"
normal || fail "the window's state is '$(wm_state "$window")', not Normal"

# Shown, it draws: the count sees its frames.
count "$(scaled 1)" shown
[ "$(value swaps "$shots/minimize-shown.txt")" -gt 0 ] || fail "shown: no swap counted"
run_probe "$probe" shoot "$shots/minimize-before.png" >"$shots/minimize-before.txt"

xdotool windowminimize "$window"
wait_until 10 iconic || fail "not iconic 10 s after the minimize: '$(wm_state "$window")'"
# Once the minimize has reached the program, it stops drawing; then the
# 5 s that count (not scaled: the limit is a share of them).
wait_until 10 no_swaps_now || fail "minimized: still swapping 10 s after the minimize"
count 5 minimized
r=$shots/minimize-minimized.txt
swaps=$(value swaps "$r")
ticks=$(value cpu_ticks "$r")
per_s=$(value ticks_per_s "$r")
seconds=$(value seconds "$r")
iconic || fail "the window left the iconic state by itself: '$(wm_state "$window")'"
[ "$swaps" -eq 0 ] || fail "minimized: $swaps swaps in $seconds s"
# At most 1 % of a core: ticks / per_s <= seconds / 100.
awk -v t="$ticks" -v p="$per_s" -v s="$seconds" 'BEGIN { exit !(t * 100 <= p * s) }' ||
  fail "minimized: $ticks ticks of CPU time in $seconds s, more than 1 % of a core"
note "minimized: no swap, $ticks ticks of CPU time (1/$per_s s each) in $seconds s"

xdotool windowactivate "$window"
wait_until 10 normal || fail "not back to Normal 10 s after the restore: '$(wm_state "$window")'"
# The next frame at once: the limit allows for a busy machine only.
start=$EPOCHREALTIME
wait_frame "$probe" 5 || fail "restored: no frame drawn"
note "restored: a frame on screen $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }') s after the state went Normal"
count "$(scaled 1)" restored
[ "$(value swaps "$shots/minimize-restored.txt")" -gt 0 ] || fail "restored: no swap counted"
# The camera is where it was: the same picture, to the pixel.
run_probe "$probe" shoot "$shots/minimize-after.png" >"$shots/minimize-after.txt"
run_probe "$probe" differ "$shots/minimize-before.png" "$shots/minimize-after.png" \
  >"$shots/minimize-differ.txt"
differing=$(value differing "$shots/minimize-differ.txt")
[ "$differing" -eq 0 ] || fail "restored: $differing pixels differ from the picture before"

xdotool key Escape
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || { cat "$out/stderr" >&2; fail "exit status $EXIT_STATUS after Escape"; }
expected_stdout "$exe" "$width" "$height"
check_stdout "$out/stdout" "${#STDOUT_PATTERNS[@]}"
check_empty_stderr "$out/stderr"
echo "PASS: minimized, nothing drawn; restored, the same picture"
