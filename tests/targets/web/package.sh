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
# The page: its stylesheet and scripts, named by what they do, its poster,
# manifest, icons and service worker; then the program and its licences.
# Beside each but the images its precompressed copies.
page=(index.html page.css canvas-size.js status.js hint.js pointer-lock.js mouse-drag.js
  fullscreen.js context-loss.js touch-pad.js offline.js program-loader.js poster.webp
  manifest.webmanifest icon-192.png icon-512.png icon-maskable-512.png service-worker.js)
files=("${page[@]}" kelvo_hex.data kelvo_hex.js kelvo_hex.wasm licenses.txt)
precompressed=()
for f in "${files[@]}"; do
  case $f in *.png | *.webp) ;; *) precompressed+=("$f") ;; esac
done
listed=("$name/")
for f in "${files[@]}"; do listed+=("$name/$f"); done
for f in "${precompressed[@]}"; do listed+=("$name/$f.gz" "$name/$f.br"); done
expected=$(printf '%s\n' "${listed[@]}" | LC_ALL=C sort)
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
# Each file as the build made it (the page from the source tree, made one
# build: its version where the files say @BUILD@, the service worker's
# table of every other file's SHA-256), and the page's files all asked
# for with that version.
/usr/bin/python3 - "$unpacked" "$here/../../../packaging/web" "${page[@]}" <<'CHECK'
import hashlib, json, os, re, sys
unpacked, source, names = sys.argv[1], sys.argv[2], sys.argv[3:]
def read(folder, name):
    with open(os.path.join(folder, name), 'rb') as f:
        return f.read()
def fail(text):
    sys.exit('FAIL: ' + text)
page = read(unpacked, 'index.html').decode()
m = re.search(r'<meta name="kelvo-build" content="([0-9a-f]{16})">', page)
if not m:
    fail('index.html names no build')
build = m.group(1)
worker = read(unpacked, 'service-worker.js').decode()
table = re.search(r'const BUILD_FILES = (\{.*?\});', worker, re.S)
if not table:
    fail('service-worker.js has no table of the build\'s files')
table = json.loads(table.group(1))
for name in names:
    want = read(source, name).replace(b'@BUILD@', build.encode())
    if name == 'service-worker.js':
        want = want.replace(b'"@BUILD_FILES@"', json.dumps(table, indent=2, sort_keys=True).encode())
    if read(unpacked, name) != want:
        fail(f'{name} is not packaging/web\'s of build {build}')
shipped = sorted(n for n in os.listdir(unpacked)
                 if n != 'service-worker.js' and not n.endswith(('.gz', '.br')))
if sorted(table) != shipped:
    fail(f'the service worker keeps {sorted(table)}, the page has {shipped}')
for name, digest in table.items():
    if hashlib.sha256(read(unpacked, name)).hexdigest() != digest:
        fail(f'the service worker\'s hash of {name} is not the file\'s')
# The page's own files, of its build; the manifest and what it names.
for name in names[1:]:
    if name.endswith(('.css', '.js')) and name != 'service-worker.js':
        if f'="{name}?v={build}"' not in page:
            fail(f'index.html does not load {name}?v={build}')
if '<link rel="manifest" href="manifest.webmanifest">' not in page:
    fail('index.html links no manifest')
manifest = json.loads(read(unpacked, 'manifest.webmanifest'))
if sorted(i['src'] for i in manifest['icons']) != sorted(n for n in names if n.startswith('icon-')):
    fail(f'the manifest names the icons {manifest["icons"]}')
print(f'-- build {build}: {len(table)} files kept by the service worker')
CHECK
for f in kelvo_hex.js kelvo_hex.wasm kelvo_hex.data; do
  cmp "$unpacked/$f" "$build/bundle/bin/$f"
done
cmp "$unpacked/licenses.txt" "$build/packaging/licenses.txt"
# The copies hold exactly their files, and are made as gzip -9 -n and
# brotli -q 11 make them (no name, no time: the same bytes every time).
for f in "${precompressed[@]}"; do
  gzip -dc "$unpacked/$f.gz" | cmp - "$unpacked/$f"
  brotli -dc "$unpacked/$f.br" | cmp - "$unpacked/$f"
  gzip -9 -n -c "$unpacked/$f" | cmp - "$unpacked/$f.gz"
  brotli -q 11 -c "$unpacked/$f" | cmp - "$unpacked/$f.br"
done
"$here/../../package/licenses.py" "$unpacked/licenses.txt" "$deps" "$build/kelvo_hex.map" "$build" ||
  { echo "FAIL: the licences do not cover what the page carries" >&2; exit 1; }
grep -q '<a href="licenses.txt"[ >]' "$unpacked/index.html" ||
  { echo "FAIL: index.html does not link licenses.txt" >&2; exit 1; }
echo "PASS: $name.zip holds exactly the page's ${#page[@]} files, of one build, kelvo_hex.js, .wasm, .data and licenses.txt in one folder, each but the images with its .gz and .br"
