#!/usr/bin/env bash
# usage: tests/release/versions.sh DIR
# Reads the version every artifact in DIR carries, each the way its users'
# tools see it, lists them and fails unless they are all one:
#   .deb        dpkg's Version field, the file name, the changelog's last
#               entry, the listing's release, the manual page's .TH line
#   .zip        the file name, its top folder, kelvo_hex.exe's version
#               resource (fixed part and strings)
#   setup.exe   the file name, its version resource
#   .tar.xz     the file name, its top folder, project() in CMakeLists.txt
# Any other file but SHA256SUMS fails too: it would ship unchecked.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
dir=${1:?usage: versions.sh DIR}
[ -d "$dir" ] || fail "no folder $dir"
windres=x86_64-w64-mingw32-windres
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rows=()
# seen ARTIFACT WHAT VERSION
seen() { rows+=("$(printf '%-12s %-44s %s' "${3:-(none)}" "$1" "$2")"); }

# The version resource of a PE file as windres decompiles it: FILEVERSION
# and PRODUCTVERSION (four numbers; the fourth must be 0 and is dropped) and
# the FileVersion and ProductVersion strings.
pe_versions() {
  local name=$1 pe=$2 rc line
  rc=$("$windres" -i "$pe" -O rc 2>"$tmp/windres.log") ||
    { cat "$tmp/windres.log" >&2; fail "$windres cannot read $name's resources"; }
  for key in FILEVERSION PRODUCTVERSION; do
    line=$(sed -n "s/^[[:space:]]*${key}[[:space:]]\+\([0-9]\+\),[[:space:]]*\([0-9]\+\),[[:space:]]*\([0-9]\+\),[[:space:]]*0[[:space:]]*$/\1.\2.\3/p" <<<"$rc")
    seen "$name" "version resource $key" "$line"
  done
  for key in FileVersion ProductVersion; do
    # VALUE "FileVersion", "0.1.0" (windres may write the string's NUL as \000)
    line=$(sed -n "s/^[[:space:]]*VALUE \"$key\", \"\([^\"\\\\]*\)\(\\\\000\)\?\"[[:space:]]*\$/\1/p" <<<"$rc")
    seen "$name" "version resource \"$key\"" "$line"
  done
}

shopt -s nullglob
count=0
for path in "$dir"/*; do
  name=$(basename "$path")
  count=$((count + 1))
  # shellcheck disable=SC2001  # a capture group says which part is the version
  case $name in
    SHA256SUMS) count=$((count - 1)) ;;
    kelvo-hex_*_*.deb)
      seen "$name" "file name" "$(sed 's/^kelvo-hex_\(.*\)_[a-z0-9]*\.deb$/\1/' <<<"$name")"
      seen "$name" "control field Version" "$(dpkg-deb -f "$path" Version)"
      root=$tmp/deb
      rm -rf "$root"
      dpkg-deb -x "$path" "$root"
      gunzip -c "$root/usr/share/doc/kelvo-hex/changelog.gz" >"$tmp/changelog"
      seen "$name" "changelog's last entry" "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)"
      metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
      [ ${#metainfo[@]} -eq 1 ] || fail "$name holds ${#metainfo[@]} metainfo files"
      seen "$name" "metainfo's last release" \
        "$(sed -n 's/^.*<release version="\([^"]*\)".*$/\1/p' "${metainfo[0]}" | head -n 1)"
      seen "$name" "manual page's .TH" \
        "$(gunzip -c "$root/usr/share/man/man6/kelvo_hex.6.gz" |
          sed -n 's/^\.TH KELVO_HEX 6 [^ ]* "kelvo-hex \([^"]*\)".*$/\1/p')"
      ;;
    kelvo_hex-*-windows-x64.zip)
      seen "$name" "file name" "$(sed 's/^kelvo_hex-\(.*\)-windows-x64\.zip$/\1/' <<<"$name")"
      tops=$(unzip -Z1 "$path" | cut -d/ -f1 | sort -u)
      [ "$(wc -l <<<"$tops")" -eq 1 ] || fail "$name has more than one top folder: $tops"
      seen "$name" "top folder" "$(sed -n 's/^kelvo_hex-\(.*\)-windows-x64$/\1/p' <<<"$tops")"
      unzip -p "$path" "$tops/bin/kelvo_hex.exe" >"$tmp/kelvo_hex.exe" || fail "$name holds no $tops/bin/kelvo_hex.exe"
      pe_versions "$name:bin/kelvo_hex.exe" "$tmp/kelvo_hex.exe"
      ;;
    kelvo_hex-*-windows-x64-setup.exe)
      seen "$name" "file name" "$(sed 's/^kelvo_hex-\(.*\)-windows-x64-setup\.exe$/\1/' <<<"$name")"
      pe_versions "$name" "$path"
      ;;
    kelvo_hex-*-web.zip)
      seen "$name" "file name" "$(sed 's/^kelvo_hex-\(.*\)-web\.zip$/\1/' <<<"$name")"
      tops=$(unzip -Z1 "$path" | cut -d/ -f1 | sort -u)
      [ "$(wc -l <<<"$tops")" -eq 1 ] || fail "$name has more than one top folder: $tops"
      seen "$name" "top folder" "$(sed -n 's/^kelvo_hex-\(.*\)-web$/\1/p' <<<"$tops")"
      ;;
    kelvo_hex-*.tar.xz)
      seen "$name" "file name" "$(sed 's/^kelvo_hex-\(.*\)\.tar\.xz$/\1/' <<<"$name")"
      tops=$(tar -tJf "$path" | cut -d/ -f1 | sort -u)
      [ "$(wc -l <<<"$tops")" -eq 1 ] || fail "$name has more than one top folder: $tops"
      seen "$name" "top folder" "${tops#kelvo_hex-}"
      seen "$name" "CMakeLists.txt's project()" \
        "$(tar -xOJf "$path" "$tops/CMakeLists.txt" |
          sed -n 's/^project(kelvo_hex VERSION \([0-9][0-9.]*\)[ )].*/\1/p')"
      ;;
    *) fail "$name: not an artifact this check knows" ;;
  esac
done
[ "$count" -gt 0 ] || fail "no artifacts in $dir"

printf '%s\n' "${rows[@]}"
versions=$(printf '%s\n' "${rows[@]}" | cut -d' ' -f1 | sort -u)
{ [ "$(wc -l <<<"$versions")" -eq 1 ] && [ "$versions" != "(none)" ]; } ||
  fail "more than one version (or none read) among the $count artifacts: $(tr '\n' ' ' <<<"$versions")"
echo "PASS: $count artifacts, ${#rows[@]} places, all version $versions"
