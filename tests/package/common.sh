# shellcheck shell=bash disable=SC2034  # sets variables for the scripts that source it
# Shared by the install and package scripts (sourced, not run), on top of the
# end-to-end helpers.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# The program's data files, the whole of Resources/assets.
ASSET_FILES=(back.jpg bottom.jpg container.fs container.vs cubemap.fs cubemap.vs front.jpg
  kelvo-trixel.png left.jpg light.fs light.vs right.jpg top.jpg)

# run_and_quit EXE PROBE: one run of EXE, which may be a link, until Escape:
# the full start-up report naming the real executable and its asset folder,
# exit status 0, nothing on stderr.
run_and_quit() {
  local exe=$1 probe=$2 out w h
  out=$(mktemp -d)
  start_program "$exe" "$out"
  wait_window 20 >/dev/null
  wait_frame "$probe" 20 || fail "$exe: no frame drawn"
  xdotool key Escape
  wait_exit 15
  [ "$EXIT_STATUS" -eq 0 ] || { cat "$out/stderr" >&2; fail "$exe: exit status $EXIT_STATUS"; }
  read -r w h < <(screen_size)
  expected_stdout "$exe" "$w" "$h"
  check_stdout "$out/stdout" "${#STDOUT_PATTERNS[@]}"
  check_empty_stderr "$out/stderr"
  note "$exe: $(head -n 1 "$out/stdout")"
  rm -rf "$out"
}
