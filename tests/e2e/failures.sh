#!/usr/bin/env bash
# usage: failures.sh KELVO_HEX BUNDLE_DIR [CASE...]
# Each case damages the assets of a fresh copy of the bundle, runs the copy,
# and checks that it stops on its own: a non-zero status that is no signal,
# one message on stderr, and exactly the stdout lines printed before the
# failure. Without CASE names, every case runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

exe=$1
bundle=$2
shift 2
exe_name=$(basename "$exe")
[ "$(realpath "$exe")" = "$(realpath "$bundle")/bin/$exe_name" ] ||
  fail "$exe is not the bundle's bin/$exe_name"
read -r width height < <(screen_size)

# Writes 512 bytes of text over the middle of a file, keeping its length.
garble() {
  local size
  size=$(stat -c %s "$1")
  printf 'garbage!%.0s' $(seq 64) | dd of="$1" bs=1 seek=$((size / 2)) conv=notrunc status=none
}

# The OS's text for a missing file (the target's KELVO_TEST_MISSING_FILE_TEXT,
# an ERE).
missing_re=${KELVO_TEST_MISSING_FILE_TEXT:-No such file or directory}

names=() last=() stderr_re=() setup=()
# add_case NAME LAST_STDOUT_LINE STDERR_ERE SETUP: SETUP runs inside the copy's
# Resources/assets; LAST_STDOUT_LINE is "looking for" or "found it"; the ERE
# is matched against all of stderr (bash: '.' also matches a newline).
add_case() {
  names+=("$1") last+=("$2") stderr_re+=("$3") setup+=("$4")
}
add_case missing_png 'looking for' "$missing_re" \
  'rm kelvo-trixel.png'
add_case truncated_png 'looking for' '.' \
  'head -c 1000 kelvo-trixel.png >cut && mv cut kelvo-trixel.png'
add_case missing_sky_face 'found it' "$missing_re" \
  'rm front.jpg'
add_case corrupt_jpeg 'found it' '.' \
  'garble top.jpg'
add_case truncated_jpeg 'found it' '.' \
  'head -c 20000 top.jpg >cut && mv cut top.jpg'
add_case face_sizes_differ 'found it' '^1282$' \
  'convert -size 512x512 xc:skyblue left.jpg'
add_case face_not_square 'found it' '^1282$' \
  'convert -size 1024x512 xc:skyblue right.jpg'
add_case shader_syntax_error 'found it' '^".*error.*"$' \
  'echo "garbage;" >>container.fs'
add_case missing_light_fs 'found it' "$missing_re" \
  'rm light.fs'
add_case shader_not_utf8 'found it' 'stream did not contain valid UTF-8' \
  "printf '\\377' >>cubemap.vs"

# run_case INDEX: in a subshell of its own, so that a failed check ends only
# this case. The subshell must not be part of an if or ||, where bash would
# ignore set -e inside it.
run_case() {
  set -e
  local i=$1
  tmp=$(mktemp -d)
  trap 'stop_program; rm -rf "$tmp"' EXIT
  cp -r "$bundle" "$tmp/bundle"
  (cd "$tmp/bundle/Resources/assets" && eval "${setup[$i]}") || fail "setup failed"
  start_program "$tmp/bundle/bin/$exe_name" "$tmp"
  wait_exit 20
  note "status $EXIT_STATUS"
  note "stdout:"
  sed 's/^/   | /' "$tmp/stdout"
  note "stderr:"
  sed 's/^/   | /' "$tmp/stderr"

  [ "$EXIT_STATUS" -ne 0 ] || fail "exit status 0"
  [ "$EXIT_STATUS" -lt 128 ] || fail "exit status $EXIT_STATUS: killed by a signal"
  check_no_sanitizer_report "$tmp/stderr"
  local err
  err=$(cat "$tmp/stderr")
  [ -n "$err" ] || fail "nothing on stderr"
  # One message: a single line, unless it is a quoted (GL info) log.
  if [[ $err == \"* ]]; then
    [[ $err == *\" ]] || fail "stderr opens a quote it does not close"
  else
    [ "$(wc -l <"$tmp/stderr")" -le 1 ] || fail "stderr has more than one line"
  fi
  [[ $err =~ ${stderr_re[$i]} ]] || fail "stderr does not match /${stderr_re[$i]}/"

  expected_stdout "$tmp/bundle/bin/$exe_name" "$width" "$height"
  case ${last[$i]} in
    'looking for') check_stdout "$tmp/stdout" 7 ;;
    'found it') check_stdout "$tmp/stdout" 8 ;;
    *) fail "unknown last line '${last[$i]}'" ;;
  esac
}

selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${names[@]}")
failed=()
for name in "${selected[@]}"; do
  index=-1
  for i in "${!names[@]}"; do
    if [ "${names[$i]}" = "$name" ]; then index=$i; fi
  done
  [ "$index" -ge 0 ] || fail "no case named $name"
  echo "== $name: ${setup[$index]}"
  set +e
  (run_case "$index")
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    echo "PASS: $name"
  else
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || fail "${#failed[@]} of ${#selected[@]} cases failed: ${failed[*]}"
echo "PASS: all ${#selected[@]} cases"
