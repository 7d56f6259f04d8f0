#!/usr/bin/env bash
# usage: metainfo.sh BUILD_DIR|DEB VERSION
# (a build folder: its package is made with CPack first)
# The software-centre listing as the Debian package ships it: the AppStream
# metainfo validated strictly and pedantically, catalog data composed from the
# unpacked package (one component, with its icons, as GNOME Software and KDE
# Discover read it), and its name, summary and release held against the
# desktop entry and the project's version.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

from=$1
version=$2
id=example.c_seed_67871588.kelvo_hex
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ -d "$from" ]; then
  # In a UTF-8 locale, as scripts/lib/build.sh's kelvo_cpack: libarchive and makensis
  # cannot take a path with another letter than ASCII's in the C locale.
  LC_ALL=C.UTF-8 cpack --config "$from/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
  debs=("$tmp"/out/*.deb)
  { [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "no single .deb in $tmp/out"
  deb=${debs[0]}
else
  deb=$from
fi
note "$(basename "$deb")"
root=$tmp/root
dpkg-deb -x "$deb" "$root"
[ "$(ls "$root/usr/share/metainfo")" = "$id.metainfo.xml" ] ||
  fail "usr/share/metainfo holds '$(ls "$root/usr/share/metainfo")', not $id.metainfo.xml"
metainfo=$root/usr/share/metainfo/$id.metainfo.xml

# Every message counts, pedantic ones too. One is allowed while the id sits
# under the maintainers' reserved .example domain: the validator knows only
# IANA's top-level domains and says it cannot tell whether the id is one.
# Under a registered domain nothing is allowed. Judged by the validator's
# exit status and its YAML report (tag, severity, hint of each message),
# never by its summary line, whose marks follow the locale ("?" in C's).
allowed=()
override=()
if [[ $id == example.* ]]; then
  allowed=("cid-maybe-not-rdns info $id")
  # That one as pedantic, so that --strict still fails on any other.
  override=(--override=cid-maybe-not-rdns=pedantic)
  verdict="only the info that the .example domain is not one IANA lists"
else
  verdict="no message"
fi
# issues LOCALE: the YAML report's messages, one "tag severity hint" a line.
issues() {
  { LC_ALL=$1 appstreamcli validate --no-net --pedantic --format=yaml "$metainfo" 2>&1 || true; } |
    awk '/^- tag: / { if (t != "") print t, s, h; t = $3; s = h = "" }
         /^  severity: / { s = $2 } /^  hint: / { h = $2 }
         END { if (t != "") print t, s, h }' | LC_ALL=C sort
}
expected_issues=$(printf '%s\n' "${allowed[@]}" | LC_ALL=C sort | sed '/^$/d')
for locale in C C.UTF-8; do
  status=0
  report=$(LC_ALL=$locale appstreamcli validate --no-net --strict --pedantic "${override[@]}" \
    "$metainfo" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "appstreamcli validate --strict fails in the $locale locale (status $status):
$report"
  found=$(issues "$locale")
  [ "$found" = "$expected_issues" ] || fail "appstreamcli validate reports in the $locale locale:
${found:-nothing}
expected:
${expected_issues:-nothing}"
done
note "validate: $verdict"

# What a distribution's catalog generator makes of the package. It drops the
# component when the desktop entry or an icon is missing.
appstreamcli compose --no-net --origin=kelvo-hex --prefix=/usr --result-root="$tmp/catalog" \
  "$root" >"$tmp/compose.log" 2>&1 || { cat "$tmp/compose.log" >&2; fail "appstreamcli compose failed"; }
catalog=$tmp/catalog/usr/share/swcatalog/xml/kelvo-hex.xml.gz
[ -f "$catalog" ] || { cat "$tmp/compose.log" >&2; fail "compose wrote no catalog"; }
zcat "$catalog" >"$tmp/catalog.xml"
components=$(grep -c '<component ' "$tmp/catalog.xml" || true)
[ "$components" -eq 1 ] || fail "the catalog holds $components components, not 1"
grep -qx "    <id>$id</id>" "$tmp/catalog.xml" || fail "the catalog's component is not $id"
for size in 48 64 128; do
  icon=$tmp/catalog/usr/share/swcatalog/icons/kelvo-hex/${size}x$size/$id.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "no ${size}x$size catalog icon: $(file -b "$icon")"
  grep -q "<icon type=\"cached\" width=\"$size\" height=\"$size\">$id.png</icon>" "$tmp/catalog.xml" ||
    fail "the catalog names no ${size}x$size icon"
done
grep -q '<icon type="stock">kelvo-hex</icon>' "$tmp/catalog.xml" || fail "the catalog names no stock icon kelvo-hex"
grep -q "<release type=\"stable\" version=\"$version\" " "$tmp/catalog.xml" ||
  fail "the catalog's release is not $version: $(grep '<release ' "$tmp/catalog.xml")"
note "compose: one component, icons 48, 64 and 128, release $version"

# The catalog as AppStream wrote it back, one element a line, against the
# desktop entry: a software centre and a menu show the same name and summary.
desktop=$root/usr/share/applications/kelvo-hex.desktop
element() { sed -n "s|^    <$1>\(.*\)</$1>\$|\1|p" "$tmp/catalog.xml"; }
entry() { sed -n "s|^$1=||p" "$desktop"; }
{ [ -n "$(element name)" ] && [ "$(element name)" = "$(entry Name)" ]; } ||
  fail "name '$(element name)', desktop entry's Name '$(entry Name)'"
{ [ -n "$(element summary)" ] && [ "$(element summary)" = "$(entry Comment)" ]; } ||
  fail "summary '$(element summary)', desktop entry's Comment '$(entry Comment)'"
echo "PASS: metainfo valid, one composed component with icons, name and summary as in the desktop entry"
