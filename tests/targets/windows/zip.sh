#!/usr/bin/env bash
# usage: zip.sh BUILD_DIR UNPACK_DIR PROBE VERSION DEPS_TOP LINK_MAP
# The Windows zip of a cross build: CPack makes it from BUILD_DIR; it holds
# exactly the program, its DLLs, the assets, the README and the licences
# under one top folder; every DLL that the exe or a shipped DLL imports is
# shipped or is a DLL of Windows itself; the licences cover every library of
# the prefix DEPS_TOP, every DLL shipped and every archive the program's
# LINK_MAP shows linked in (tests/package/licenses.py); the exe's manifest is
# as it should be (manifest.py); unpacked so that the top folder is
# UNPACK_DIR (whose path has a space and a non-ASCII letter), the program
# runs from there.
# Runs under Wine through KELVO_TEST_EMULATOR, on an Xvfb screen.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../package/common.sh"

build=$1
unpacked=$2
probe=$3
version=$4
deps=$5
link_map=$6
here=$(dirname "${BASH_SOURCE[0]}")
top=kelvo_hex-$version-windows-x64
[ "$(basename "$unpacked")" = "$top" ] || fail "$unpacked does not end in $top"

out=$build/tests/targets/windows/zip
rm -rf "$out"
# In a UTF-8 locale, as scripts/lib/build.sh's kelvo_cpack: libarchive and makensis
# cannot take a path with another letter than ASCII's in the C locale.
LC_ALL=C.UTF-8 cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 ||
  { cat "$out.log" >&2; fail "cpack failed"; }
zip=$out/$top.zip
[ -f "$zip" ] || fail "no $zip"
note "$zip: $(stat -c %s "$zip") bytes"

# The exact list of files.
licenses=(README.txt GLM-0.9.9.8.txt SDL2-2.26.5.txt gcc-mingw-w64-12.2.0.txt libjpeg-turbo-2.1.5.txt
  libspng-0.7.3.txt mingw-w64-10.0.0.txt zlib-1.2.13.txt)
expected=$(printf "$top/%s\n" README.txt bin/kelvo_hex.exe bin/SDL2.dll bin/libspng.dll \
  bin/libturbojpeg.dll bin/libjpeg-62.dll "${ASSET_FILES[@]/#/Resources/assets/}" \
  "${licenses[@]/#/licenses/}" |
  LC_ALL=C sort)
actual=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$actual" = "$expected" ] ||
  fail "the zip's files differ from the list:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/\n  /')"

rm -rf "$(dirname "$unpacked")"
mkdir -p "$(dirname "$unpacked")"
unzip -q "$zip" -d "$(dirname "$unpacked")"

# DLLs that every Windows x64 has: the only imports the zip need not bring.
# Wine has more (its own zlib1.dll, for one), so running under Wine would
# not show a DLL missing from the zip.
windows_dlls=(advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
  opengl32.dll setupapi.dll shell32.dll user32.dll version.dll winmm.dll)
system_dlls=" ${windows_dlls[*]} "
shipped=" $(find "$unpacked/bin" -maxdepth 1 -name '*.dll' -printf '%f ' | tr '[:upper:]' '[:lower:]') "
for file in "$unpacked"/bin/*.exe "$unpacked"/bin/*.dll; do
  imports=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\tDLL Name: //p')
  [ -n "$imports" ] || fail "$(basename "$file") imports nothing: not a Windows program file?"
  for dll in $imports; do
    lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    [[ $shipped == *" $lower "* || $system_dlls == *" $lower "* ]] ||
      fail "$(basename "$file") imports $dll, which is neither in the zip nor part of Windows"
  done
  note "$(basename "$file"): imports $(tr '\n' ' ' <<<"$imports")"
done

"$here/../../package/licenses.py" "$unpacked/licenses" "$deps" "$link_map" "$build" \
  "$unpacked"/bin/*.dll || fail "the licences do not cover what the zip carries"
"$here/manifest.py" "$unpacked/bin/kelvo_hex.exe" "$version" || fail "the shipped exe's manifest"

run_and_quit "$unpacked/bin/kelvo_hex.exe" "$probe"
echo "PASS: $zip"
