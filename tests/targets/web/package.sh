#!/usr/bin/env bash
# usage: package.sh BUILD_DIR OUT_DIR UNPACKED_DIR DEPS_TOP
# Makes the web zip of BUILD_DIR with scripts/targets/web-package, checks its
# exact file list, its licences against the prefix DEPS_TOP and the
# program's link trace (tests/package/licenses.py) and the page's link to
# them, and unpacks its one folder as UNPACKED_DIR (a path with a space and
# a non-ASCII letter), where the web end-to-end tests serve it.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
build=$1
out=$2
unpacked=$3
deps=$4

zip=$("$here/../../../scripts/targets/web-package" --no-build "$build" "$out" | tail -n 1)
echo "-- $zip"
name=$(basename "$zip" .zip)
[[ $name =~ ^kelvo_hex-[0-9]+\.[0-9]+\.[0-9]+-web$ ]] || { echo "FAIL: zip named $name" >&2; exit 1; }
# The page: its stylesheet and scripts, named by what they do; then the
# program and its licences.
page=(index.html page.css canvas-size.js status.js hint.js pointer-lock.js mouse-drag.js
  fullscreen.js context-loss.js touch-pad.js program-loader.js)
expected=$(printf '%s\n' "$name/" "${page[@]/#/$name/}" "$name/kelvo_hex.data" "$name/kelvo_hex.js" \
  "$name/kelvo_hex.wasm" "$name/licenses.txt" | LC_ALL=C sort)
actual=$(unzip -Z1 "$zip" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "FAIL: the zip holds" >&2
  echo "$actual" >&2
  echo "expected" >&2
  echo "$expected" >&2
  exit 1
fi
# Made once more from another folder, with umask 077 and another time zone
# and locale: the same bytes.
maker=$(realpath "$here/../../../scripts/targets/web-package")
again=$(cd / && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C \
  "$maker" --no-build "$(realpath "$build")" "$(realpath -m "$out/again")" | tail -n 1)
cmp "$zip" "$again" || { echo "FAIL: two zips of one build differ" >&2; exit 1; }
rm -rf "$out/again"
[ "$(basename "$unpacked")" = "$name" ] || { echo "FAIL: $unpacked is not for $name" >&2; exit 1; }
parent=$(dirname "$unpacked")
rm -rf "$parent"
mkdir -p "$parent"
unzip -q "$zip" -d "$parent"
# Each file as the build made it (the page from the source tree).
for f in "${page[@]}"; do
  cmp "$unpacked/$f" "$here/../../../packaging/web/$f"
done
for f in kelvo_hex.js kelvo_hex.wasm kelvo_hex.data; do
  cmp "$unpacked/$f" "$build/bundle/bin/$f"
done
cmp "$unpacked/licenses.txt" "$build/packaging/licenses.txt"
"$here/../../package/licenses.py" "$unpacked/licenses.txt" "$deps" "$build/kelvo_hex.map" "$build" ||
  { echo "FAIL: the licences do not cover what the page carries" >&2; exit 1; }
for f in "${page[@]:1}"; do
  grep -Eq "(src|href)=\"$f\"" "$unpacked/index.html" ||
    { echo "FAIL: index.html does not load $f" >&2; exit 1; }
done
grep -q '<a href="licenses.txt"[ >]' "$unpacked/index.html" ||
  { echo "FAIL: index.html does not link licenses.txt" >&2; exit 1; }
echo "PASS: $name.zip holds exactly the page's ${#page[@]} files, kelvo_hex.js, .wasm, .data and licenses.txt in one folder"
