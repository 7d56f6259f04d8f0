# shellcheck shell=bash disable=SC2034  # sets variables for the scripts that source it
# Shared by the end-to-end scripts (sourced, not run). They all run on a
# private Xvfb screen (scripts/with-xvfb) with DISPLAY set.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

note() {
  echo "-- $*"
}

# Width and height of the X screen, as "W H".
screen_size() {
  xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p'
}

# The target's capabilities (cmake/targets/<name>.cmake), which CTest puts in
# the environment; the defaults are those of a native build.
# What runs the program and what runs the screen probe: empty natively, an
# emulator for a cross build. (The probe may be a program of the build
# machine while the program is not.)
# (A blank inside a word comes after a backslash, cmake/testing.cmake.)
# shellcheck disable=SC2162
read -a EMULATOR <<<"${KELVO_TEST_EMULATOR:-}"
# shellcheck disable=SC2162
read -a PROBE_EMULATOR <<<"${KELVO_TEST_PROBE_EMULATOR:-}"
# How many times longer the program may take to react: under a CPU emulator
# its frames come several times slower (the target's factor); on a busy
# machine every process gets a smaller share of a core (PACE, measured).
WAIT_FACTOR=${KELVO_TEST_WAIT_FACTOR:-1}

# The machine's pace: how many times longer than its CPU time a fixed piece
# of single-threaded work takes to run right now, 1 on an idle machine, 3
# where it gets a third of a core (at most 4, as CTest's limit allows,
# tests/e2e/CMakeLists.txt). Measured when this file is
# sourced and again at the start of every wait below, and never lowered, so
# that a machine that gets busier during a test stretches its later limits.
PACE=1
measure_pace() {
  local TIMEFORMAT='%R %U %S' took
  took=$({ time awk 'BEGIN { for (i = 0; i < 1000000; i++) s += i }'; } 2>&1)
  PACE=$(awk -v took="$took" -v pace="$PACE" 'BEGIN {
    split(took, t, " "); cpu = t[2] + t[3]; p = cpu > 0 ? t[1] / cpu : 1
    if (p > 4) p = 4; if (p < pace) p = pace; printf "%.2f", p }')
}
measure_pace

# scaled SECONDS: that time limit, of an idle machine running natively,
# times WAIT_FACTOR and PACE.
scaled() {
  awk -v s="$1" -v f="$WAIT_FACTOR" -v p="$PACE" 'BEGIN { printf "%.1f", s * f * p }'
}

# deadline SECONDS: the time (as EPOCHREALTIME) that limit (scaled) ends at,
# from now. (Called in $(...), so the caller measures the pace first.)
deadline() {
  # printf, not print: awk prints a number with six significant digits.
  awk -v now="$EPOCHREALTIME" -v limit="$(scaled "$1")" 'BEGIN { printf "%.3f", now + limit }'
}

# before END: whether the time is still before END (of deadline).
before() {
  awk -v now="$EPOCHREALTIME" -v end="$1" 'BEGIN { exit !(now < end) }'
}

# wait_until SECONDS COMMAND [ARGS...]: runs COMMAND every 0.1 s until it
# succeeds; returns 1 once SECONDS (scaled) have passed without.
wait_until() {
  local end
  measure_pace
  end=$(deadline "$1")
  shift
  until "$@"; do
    before "$end" || return 1
    sleep 0.1
  done
}

# run_probe [ARGS...]: runs the screen probe, under its emulator if any.
run_probe() {
  "${PROBE_EMULATOR[@]}" "$@"
}

# wait_frame PROBE SECONDS: the probe's wait for a drawn frame, for SECONDS
# (scaled).
wait_frame() {
  measure_pace
  run_probe "$1" wait-frame "$(scaled "$2")"
}

# start_program EXE DIR: runs EXE in the background with its output in
# DIR/stdout and DIR/stderr; sets PROGRAM_PID. Bash starts background jobs with
# SIGINT ignored, and SDL only turns SIGINT into SDL_QUIT when it finds the
# default handler, so the default is restored for the program. A cross build's
# program runs through its emulator.
start_program() {
  "$(command -v env)" --default-signal=INT "${EMULATOR[@]}" "$1" >"$2/stdout" 2>"$2/stderr" &
  PROGRAM_PID=$!
  PROGRAM_OUT=$2
}

# wait_window SECONDS: prints the id of the "Kelvo Game" window once it exists;
# fails if the program ends first or SECONDS (scaled) run out.
wait_window() {
  local end id ids="" why="none found"
  measure_pace
  end=$(deadline "$1")
  while before "$end"; do
    if ids=$(xdotool search --name '^Kelvo Game$' 2>/dev/null); then
      id=$(echo "$ids" | head -n 1)
      # Without a window manager: give ours the focus, once it is mapped
      # (X refuses the focus before), as an emulator may send keys to what
      # lies under the pointer, which need not be ours. With one
      # (start_window_manager), focus is the manager's to give: a window it
      # shows is enough, and it is asked to activate it.
      if [ -n "${WM_PID:-}" ]; then
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
          xdotool windowactivate "$id" 2>/dev/null || true
          echo "$id"
          return 0
        fi
        why="found $(echo "$ids" | wc -l), $id not viewable"
      elif xdotool windowfocus --sync "$id" 2>/dev/null; then
        echo "$id"
        return 0
      else
        why="found $(echo "$ids" | wc -l), $id refused the focus"
      fi
    fi
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "kelvo_hex ended before its window appeared"
    sleep 0.1
  done
  # What the screen had, what the program and the window manager said and
  # the window's properties, for the log.
  xwininfo -root -tree 2>/dev/null | sed -n '1,40p' >&2 || true
  local f
  for f in "${PROGRAM_OUT:-}/stdout" "${PROGRAM_OUT:-}/stderr" "${WM_LOG:-}"; do
    [ -s "$f" ] && { echo "-- ${f##*/}:"; tail -n 20 "$f"; } >&2
  done
  [ -z "${id:-}" ] || xprop -id "$id" WM_STATE _NET_WM_STATE WM_NORMAL_HINTS >&2 2>/dev/null || true
  fail "no window 'Kelvo Game' within $(scaled "$1") s ($why)"
}

# wait_exit SECONDS: waits for the program and sets EXIT_STATUS; kills it and
# fails if it is still running after SECONDS (scaled).
wait_exit() {
  local end
  measure_pace
  end=$(deadline "$1")
  while kill -0 "$PROGRAM_PID" 2>/dev/null && before "$end"; do
    sleep 0.1
  done
  if kill -0 "$PROGRAM_PID" 2>/dev/null; then
    stop_program
    PROGRAM_PID=
    fail "kelvo_hex still running $(scaled "$1") s after it was asked to end"
  fi
  EXIT_STATUS=0
  wait "$PROGRAM_PID" || EXIT_STATUS=$?
  PROGRAM_PID=
}

# For EXIT traps: kills the program if a check failed while it still ran.
stop_program() {
  if [ -n "${PROGRAM_PID:-}" ]; then
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
}

# expected_stdout EXE W H: fills STDOUT_PATTERNS with one bash ERE per line of
# the start-up report, in order.
expected_stdout() {
  local exe bundle driver=${KELVO_TEST_VIDEO_DRIVER:-x11} assets
  exe=$(realpath "$1")
  bundle=$(dirname "$(dirname "$exe")")
  assets=$bundle/Resources/assets/kelvo-trixel.png
  exe=$(program_path "$exe") assets=$(program_path "$assets")
  STDOUT_PATTERNS=(
    "^current_exe = $(ere_quote "$exe")\$"
    "^Display mode: DisplayMode \\{ format: [0-9]+, w: $2, h: $3, refresh_rate: -?[0-9]+ \\}\$"
    '^OpenGL context version: 3\.3$'
    # Whatever flags the driver reports, each after one blank; no trailing blank.
    '^OpenGL context flags:( (forward-compatible|debug|robustness))*$'
    '^OpenGL profile mask: core$'
    "^OpenGL context renderer: $driver\$"
    "^looking for: $(ere_quote "$assets")\$"
    '^found it$'
    '^Found 3 shaders$'
  )
}

# program_path PATH: a path of this machine as the program sees and prints it
# (KELVO_TEST_PATH_STYLE): as it is in the posix style; in the other, the
# drive-letter style, with backslashes on drive Z:, which the emulator makes
# the root of this machine's file system.
program_path() {
  if [ "${KELVO_TEST_PATH_STYLE:-posix}" = posix ]; then
    echo "$1"
  else
    local p=${1//\//\\}
    echo "Z:$p"
  fi
}

# Escapes the ERE metacharacters of a literal text.
ere_quote() {
  printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'
}

# check_stdout FILE COUNT: FILE holds exactly the first COUNT lines of
# STDOUT_PATTERNS, each line ended by a newline.
check_stdout() {
  local file=$1 count=$2 i=0 line
  if [ -n "$(tail -c 1 "$file")" ]; then
    fail "stdout does not end with a newline"
  fi
  while IFS= read -r line; do
    if [ "$i" -ge "$count" ]; then
      fail "stdout line $((i + 1)) is one too many: '$line'"
    fi
    [[ $line =~ ${STDOUT_PATTERNS[$i]} ]] ||
      fail "stdout line $((i + 1)) is '$line', expected /${STDOUT_PATTERNS[$i]}/"
    i=$((i + 1))
  done <"$file"
  [ "$i" -eq "$count" ] || fail "stdout has $i lines, expected $count"
}

# Sanitizer reports must never appear, whatever else stderr holds.
check_no_sanitizer_report() {
  if grep -Eq 'LeakSanitizer|AddressSanitizer|runtime error' "$1"; then
    cat "$1" >&2
    fail "sanitizer report on stderr"
  fi
}

check_empty_stderr() {
  check_no_sanitizer_report "$1"
  if [ -s "$1" ]; then
    cat "$1" >&2
    fail "stderr is not empty"
  fi
}

# value KEY FILE: the value of KEY=... in a probe report.
value() {
  local v
  v=$(sed -n "s/^$1=//p" "$2")
  [ -n "$v" ] || fail "no $1 in $2"
  echo "$v"
}

# start_window_manager DIR: runs openbox on the screen, its files in DIR, and
# waits until it manages the screen (its check window on the root); sets
# WM_PID. The other scripts run without one, as a kiosk would.
start_window_manager() {
  XDG_CONFIG_HOME=$1/wm-config XDG_CACHE_HOME=$1/wm-cache openbox --sm-disable \
    >"$1/openbox.log" 2>&1 &
  WM_PID=$!
  WM_LOG=$1/openbox.log
  wait_until 10 window_manager_up || { cat "$1/openbox.log" >&2; fail "openbox did not start"; }
}

window_manager_up() {
  kill -0 "$WM_PID" 2>/dev/null &&
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# For EXIT traps, after stop_program.
stop_window_manager() {
  if [ -n "${WM_PID:-}" ]; then
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
  fi
}

# wm_state WINDOW: the window's ICCCM state as its window manager set it
# (Normal, Iconic, Withdrawn), empty before it has one.
wm_state() {
  xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'
}

# program_process EXE: the process that runs EXE, PROGRAM_PID's own or one
# of its descendants' (an emulator's launcher may start it as its child),
# found by its command name; PROGRAM_PID if none has that name and it has no
# children (an emulator that runs the program in its own process). Fails
# otherwise: a launcher's idle process must not stand in for the program.
program_process() {
  local name pid
  name=$(basename "$1")
  name=${name:0:15}
  local -a pids=("$PROGRAM_PID")
  local i=0
  while [ "$i" -lt "${#pids[@]}" ]; do
    pid=${pids[$i]}
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
      echo "$pid"
      return 0
    fi
    # shellcheck disable=SC2207  # pids are words
    pids+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
    i=$((i + 1))
  done
  [ "${#pids[@]}" -eq 1 ] || fail "no process named $name among kelvo_hex's: ${pids[*]}"
  echo "$PROGRAM_PID"
}
