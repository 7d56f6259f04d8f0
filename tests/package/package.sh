#!/usr/bin/env bash
# usage: package.sh BUILD_DIR PROBE VERSION [TRIPLET]
# Makes the Debian package from the build tree with CPack and checks it
# without installing it: the exact file list with modes and links, the control
# fields, the changelog's version, the copyright file, the desktop entry and
# icons, lintian, and a run of the unpacked program through its link in
# usr/games.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build=$1
probe=$2
version=$3
triplet=${4:-}
tmp=$(mktemp -d)
trap 'stop_program; rm -rf "$tmp"' EXIT

# In a UTF-8 locale, as scripts/lib/build.sh's kelvo_cpack: libarchive and makensis
# cannot take a path with another letter than ASCII's in the C locale.
LC_ALL=C.UTF-8 cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
# The Debian architecture of the compiler's triplet (this machine's without
# one), and the packaged program is built for its CPU: file(1) writes
# x86_64 as x86-64.
if [ -n "$triplet" ]; then
  arch=$(dpkg-architecture -t "$triplet" -qDEB_HOST_ARCH 2>/dev/null) ||
    fail "no Debian architecture for $triplet"
else
  arch=$(dpkg-architecture -qDEB_HOST_ARCH)
fi
cpu=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
program=$(file -b "$build/bundle/bin/kelvo_hex")
tr - _ <<<"$program" | grep -qw -- "$cpu" || fail "the program is not for $arch ($cpu): $program"
deb=$tmp/out/kelvo-hex_${version}_$arch.deb
[ -f "$deb" ] || { ls "$tmp/out" >&2; fail "no $(basename "$deb")"; }

# Every entry but the folders: mode, owner, path and link target.
expected=$(
  cat <<LIST
-rwxr-xr-x root/root ./usr/lib/kelvo-hex/bin/kelvo_hex
lrwxrwxrwx root/root ./usr/lib/kelvo-hex/Resources -> ../../share/kelvo-hex
lrwxrwxrwx root/root ./usr/games/kelvo_hex -> ../lib/kelvo-hex/bin/kelvo_hex
-rw-r--r-- root/root ./usr/share/applications/kelvo-hex.desktop
-rw-r--r-- root/root ./usr/share/metainfo/example.c_seed_67871588.kelvo_hex.metainfo.xml
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/kelvo-hex.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/kelvo-hex.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/kelvo-hex.png
-rw-r--r-- root/root ./usr/share/man/man6/kelvo_hex.6.gz
-rw-r--r-- root/root ./usr/share/doc/kelvo-hex/copyright
-rw-r--r-- root/root ./usr/share/doc/kelvo-hex/changelog.gz
LIST
  printf -- '-rw-r--r-- root/root ./usr/share/kelvo-hex/assets/%s\n' "${ASSET_FILES[@]}"
)
listing=$(dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' ')
actual=$(grep -v '^d' <<<"$listing" || true)
diff <(sort <<<"$expected") <(sort <<<"$actual") >&2 || fail "package files differ (< expected, > packaged)"
bad_dirs=$(grep '^d' <<<"$listing" | grep -v '^drwxr-xr-x root/root ' || true)
[ -z "$bad_dirs" ] || fail "folders with other modes or owners: $bad_dirs"
note "files: $(wc -l <<<"$actual") entries as expected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvo-hex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"
# Package names only: alternatives split, version bounds dropped.
# shellcheck disable=SC2020  # two characters, each to a newline
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort -u)
for name in libgl1 libglx-mesa0 libgl1-mesa-dri libsdl2-2.0-0 libturbojpeg0 libjpeg62-turbo \
  libspng0; do
  grep -qx "$name" <<<"$depends" || fail "Depends lacks $name: $(field Depends)"
done
! grep -- '-dev$' <<<"$depends" || fail "Depends names a -dev package"
note "Depends: $(field Depends)"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
gunzip -c "$root/usr/share/doc/kelvo-hex/changelog.gz" >"$tmp/changelog"
logged=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
[ "$logged" = "$version" ] || fail "the changelog's last entry is $logged, the package $version"

# The program's own copyright file as written; the libraries it links come
# with theirs in their own Debian packages.
cmp -s "$root/usr/share/doc/kelvo-hex/copyright" "$(dirname "${BASH_SOURCE[0]}")/../../packaging/copyright" ||
  fail "usr/share/doc/kelvo-hex/copyright is not packaging/copyright"
head -n 1 "$root/usr/share/doc/kelvo-hex/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"

desktop=$root/usr/share/applications/kelvo-hex.desktop
# It also reports some errors without failing; any report counts.
{ verdict=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$verdict" ]; } ||
  fail "desktop-file-validate: $verdict"
grep -qx 'Exec=/usr/games/kelvo_hex' "$desktop" || fail "the desktop entry does not start /usr/games/kelvo_hex"
grep -qx 'Icon=kelvo-hex' "$desktop" || fail "the desktop entry does not name the icon kelvo-hex"
for size in 48 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x$size/apps/kelvo-hex.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "icon ${size}x$size is $(file -b "$icon")"
done

lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log" >&2; fail "lintian reports errors or warnings"; }
note "lintian: no error or warning"

# Unpacked anywhere, the package's link layout still leads the program to
# usr/lib/kelvo-hex/Resources/assets, which lies in usr/share/kelvo-hex.
run_and_quit "$root/usr/games/kelvo_hex" "$probe"
echo "PASS: package contents, control fields, desktop entry, lintian and an unpacked run"
