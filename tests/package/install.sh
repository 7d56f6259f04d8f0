#!/usr/bin/env bash
# usage: install.sh BUILD_DIR PROBE
# `cmake --install` into a fresh prefix installs exactly bin/kelvo_hex and
# Resources/assets, and the installed program runs from the prefix, through a
# link from another folder, and after the whole prefix has moved.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build=$1
probe=$2
tmp=$(mktemp -d)
trap 'stop_program; rm -rf "$tmp"' EXIT

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

expected=$(
  printf '%s\n' d:Resources d:Resources/assets d:bin f:bin/kelvo_hex
  printf 'f:Resources/assets/%s\n' "${ASSET_FILES[@]}"
)
actual=$(cd "$prefix" && find . -mindepth 1 -printf '%y:%P\n')
diff <(sort <<<"$expected") <(sort <<<"$actual") >&2 || fail "installed files differ (< expected, > installed)"
[ -x "$prefix/bin/kelvo_hex" ] || fail "bin/kelvo_hex is not executable"
note "installed: bin/kelvo_hex and ${#ASSET_FILES[@]} files in Resources/assets"

run_and_quit "$prefix/bin/kelvo_hex" "$probe"

mkdir "$tmp/elsewhere"
ln -s "$prefix/bin/kelvo_hex" "$tmp/elsewhere/kelvo_hex"
run_and_quit "$tmp/elsewhere/kelvo_hex" "$probe"

mkdir "$tmp/moved"
mv "$prefix" "$tmp/moved/prefix"
run_and_quit "$tmp/moved/prefix/bin/kelvo_hex" "$probe"
echo "PASS: installed bundle runs from its prefix, through a link and after a move"
