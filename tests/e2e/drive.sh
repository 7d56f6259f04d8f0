#!/usr/bin/env bash
# usage: drive.sh KELVO_HEX PROBE start|right|back|turn SHOT_DIR
# One fresh run: checks the first picture, then (unless "start") holds D,
# holds S or moves the mouse to the right, checks how the picture changed, and
# ends the run with Escape. Screenshots and probe reports stay in SHOT_DIR.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

exe=$1
probe=$2
move=$3
shots=$4
mkdir -p "$shots"
out=$(mktemp -d)
trap 'stop_program; rm -rf "$out"' EXIT
read -r width height < <(screen_size)

# shoot NAME: a screenshot SHOT_DIR/<move>-NAME.png and its report beside it.
shoot() {
  local png=$shots/$move-$1.png
  run_probe "$probe" shoot "$png" >"$shots/$move-$1.txt"
  note "$png: $(tr '\n' ' ' <"$shots/$move-$1.txt")"
}

# Moving never uncovers the clear colour: the sky box fills all the background.
check_no_clear_colour() {
  local n
  n=$(value clear_blue "$shots/$move-$1.txt")
  [ "$n" -eq 0 ] || fail "$1: $n pixels of the clear colour (0,0,255) show"
}

# Neither moving nor turning sideways changes the pitch, so the horizon stays
# on the same row; 3 px allows for the blurred band at the horizon.
check_same_horizon() {
  local h0 h1
  h0=$(value horizon_y "$shots/$move-start.txt")
  h1=$(value horizon_y "$shots/$move-$1.txt")
  if [ "$h1" -lt 0 ] || [ $((h1 > h0 ? h1 - h0 : h0 - h1)) -gt 3 ]; then
    fail "$1: horizon at row $h1, was at $h0"
  fi
}

start_program "$exe" "$out"
wait_window 20 >/dev/null
wait_frame "$probe" 20 || fail "no frame drawn"

shoot start
r=$shots/$move-start.txt
[ "$(value centre "$r")" = map ] || fail "start: the centre is $(value centre "$r"), not map"
[ "$(value top_left "$r")" = sky ] || fail "start: the top left is $(value top_left "$r"), not sky"
[ "$(value bottom_left "$r")" = ground ] ||
  fail "start: the bottom left is $(value bottom_left "$r"), not ground"
check_no_clear_colour start
# The view starts level, and the sky box's horizon is the middle row of its
# side faces: the horizon lies within 5% of the screen's height of the middle.
h0=$(value horizon_y "$r")
[ $((2 * h0 > height ? 2 * h0 - height : height - 2 * h0)) -le $((height / 10)) ] ||
  fail "start: horizon at row $h0 of $height"
map0=$(value map_pixels "$r")
cx0=$(value map_cx "$r")
left0=$(value map_left "$r")
right0=$(value map_right "$r")

# A clear move is 100 px: about 5% of the screen's width, while the picture of
# a still scene does not change at all from one frame to the next.
clear_move=100

# hold KEY CONDITION: holds KEY until the latest sample of the map (fields:
# ms map_pixels cx left right horizon) meets the awk CONDITION and the
# tracker has taken at least 25 samples with the key down, a stretch of the
# move for the checks of every sample to look at; for at most 10 s (times
# WAIT_FACTOR). How far the camera gets follows the frame rate, which a busy
# machine lowers several times over, so what is checked after a hold must
# hold for any travel: of every sample taken while the key was down, and of
# wherever the camera stopped. The samples are kept in
# SHOT_DIR/<move>-track.txt.
track=$shots/$move-track.txt
hold() {
  local key=$1 condition=$2 tracker
  # Not through run_probe: $! must be the tracker itself, for the kill below.
  "${PROBE_EMULATOR[@]}" "$probe" track "$(scaled 30)" >"$track" &
  tracker=$!
  wait_until 5 has_sample || fail "the tracker took no sample"
  xdotool keydown "$key"
  local before
  before=$(wc -l <"$track")
  # Whether it got there or not, the checks below judge the samples.
  wait_until 10 moved "$condition" "$before" || true
  xdotool keyup "$key"
  kill "$tracker" 2>/dev/null || true
  wait "$tracker" 2>/dev/null || true
  note "$key held; $(wc -l <"$track") samples, the last: $(tail -n 1 "$track")"
}

# The latest whole line of the track: the tracker may be writing the next.
last_sample() {
  local text
  text=$(tail -c 256 "$track"; echo .)
  text=${text%.}
  [[ $text == *$'\n'* ]] || return 1
  text=${text%$'\n'*}
  echo "${text##*$'\n'}"
}

has_sample() {
  last_sample >/dev/null
}

# sample_meets CONDITION: the latest sample meets the awk CONDITION.
sample_meets() {
  local line
  line=$(last_sample) || return 1
  awk "{ exit !($1) }" <<<"$line"
}

# moved CONDITION LINES: the latest sample meets CONDITION, and the track has
# 25 lines more than LINES.
moved() {
  sample_meets "$1" && [ $(($(wc -l <"$track") - $2)) -ge 25 ]
}

# settled NAME: once the picture differs from the first one and has then
# stayed the same for 0.3 s (times WAIT_FACTOR; a still scene draws the very
# same pixels every frame), a shot of it, as shoot does.
settled() {
  run_probe "$probe" settle "$shots/$move-start.png" "$(scaled 0.3)" "$(scaled 10)" ||
    fail "$1: no new picture that stays still"
  shoot "$1"
}

# Moving without turning never shifts the horizon: every sample of the hold
# that shows one has it where the first picture had it (3 px, as above).
check_track_horizon() {
  local wrong
  wrong=$(awk -v h0="$h0" '$6 >= 0 && ($6 > h0 + 3 || $6 < h0 - 3) { print; exit }' "$track")
  [ -z "$wrong" ] || fail "while moving: horizon at row ${wrong##* }, was at $h0 (sample $wrong)"
  note "the horizon stayed at row $h0 in the $(awk '$6 >= 0' "$track" | wc -l) samples that show it"
}

case $move in
  start) ;;
  right)
    hold d "\$2 == 0 || \$4 < $left0 - $clear_move || \$5 < $right0 - $clear_move"
    # Moving right shifts every point of the map left, so neither edge may
    # ever lie right of where it started (4 px: the edge column rule's
    # rounding); one edge must clearly move left while the map is visible.
    verdict=$(awk -v l0="$left0" -v r0="$right0" -v d="$clear_move" '
      $2 > 0 && $4 >= 0 {
        if ($4 > l0 + 4 || $5 > r0 + 4) { wrong = $0; exit }
        if (moved == "" && ($4 < l0 - d || $5 < r0 - d)) moved = $0
      }
      END { if (wrong != "") print "right " wrong; else if (moved != "") print "left " moved }' "$track")
    case $verdict in
      left*) note "map seen moving left: ${verdict#left }" ;;
      right*) fail "the map moved right: sample ${verdict#right }" ;;
      *) fail "no sample shows the map moved left (left edge was $left0, right edge $right0)" ;;
    esac
    check_track_horizon
    settled end
    r=$shots/$move-end.txt
    left1=$(value map_left "$r")
    [ "$(value map_pixels "$r")" -eq 0 ] || [ "$left1" -lt $((left0 - clear_move)) ] ||
      fail "end: map's left edge at $left1, was $left0"
    check_no_clear_colour end
    # In front of the map it fills every column and leaves no horizon to see
    # (-1); wherever the camera stopped, any horizon in view is the first one.
    if [ "$(value horizon_y "$r")" -ge 0 ]; then check_same_horizon end; fi
    ;;
  back)
    # Backing away shrinks the map's picture. A quarter less is unmistakable
    # (the picture of a still scene does not change at all) and is reached
    # within the hold even at the frame rates of a loaded sanitizer build.
    hold s "\$2 < $map0 * 3 / 4"
    check_track_horizon
    settled end
    map1=$(value map_pixels "$shots/$move-end.txt")
    [ "$map1" -lt $((map0 * 3 / 4)) ] || fail "end: $map1 map pixels, was $map0"
    check_no_clear_colour end
    check_same_horizon end
    ;;
  turn)
    xdotool mousemove_relative -- 300 0
    settled end
    r=$shots/$move-end.txt
    cx1=$(value map_cx "$r")
    # Turning right moves what was ahead to the left (or out of view).
    [ "$(value map_pixels "$r")" -eq 0 ] || [ "$cx1" -lt $((cx0 - clear_move)) ] ||
      fail "end: map's centroid at x $cx1, was $cx0"
    run_probe "$probe" sky-diff "$shots/$move-start.png" "$shots/$move-end.png" >"$shots/$move-sky.txt"
    both=$(value sky_both "$shots/$move-sky.txt")
    changed=$(value sky_changed "$shots/$move-sky.txt")
    note "sky seen in both shots: $both px, $changed of them changed"
    # The map covers the top right before the turn and the top left after it,
    # so the sky seen in both is a strip at the top (about 1% of the screen);
    # 0.25% is enough to judge. A turn of 75 degrees brings other clouds into
    # view: a quarter of that sky must differ. Without the turn none would.
    [ "$both" -ge $((width * height / 400)) ] || fail "too little sky in both shots ($both px)"
    [ $((changed * 4)) -ge "$both" ] || fail "the sky did not change with the turn"
    check_no_clear_colour end
    check_same_horizon end
    ;;
  *) fail "unknown move: $move" ;;
esac

xdotool key Escape
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || { cat "$out/stderr" >&2; fail "exit status $EXIT_STATUS after Escape"; }
expected_stdout "$exe" "$width" "$height"
check_stdout "$out/stdout" "${#STDOUT_PATTERNS[@]}"
check_empty_stderr "$out/stderr"
echo "PASS: $move"
