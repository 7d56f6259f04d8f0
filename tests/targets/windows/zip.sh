#!/usr/bin/env bash
# usage: zip.sh BUILD_DIR UNPACK_DIR PROBE VERSION
# The Windows zip of a cross build: CPack makes it from BUILD_DIR; it holds
# exactly the program, its DLLs, the assets and the README under one top
# folder; every DLL that the exe or a shipped DLL imports is shipped or is a
# DLL of Windows itself; unpacked so that the top folder is UNPACK_DIR (whose
# path has a space and a non-ASCII letter), the program runs from there.
# Runs under Wine through KELVO_TEST_EMULATOR, on an Xvfb screen.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../package/common.sh"

build=$1
unpacked=$2
probe=$3
version=$4
top=kelvo_hex-$version-windows-x64
[ "$(basename "$unpacked")" = "$top" ] || fail "$unpacked does not end in $top"

out=$build/tests/targets/windows/zip
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 ||
  { cat "$out.log" >&2; fail "cpack failed"; }
zip=$out/$top.zip
[ -f "$zip" ] || fail "no $zip"
note "$zip: $(stat -c %s "$zip") bytes"

# The exact list of files.
expected=$(printf "$top/%s\n" README.txt bin/kelvo_hex.exe bin/SDL2.dll bin/libspng.dll \
  bin/libturbojpeg.dll "${ASSET_FILES[@]/#/Resources/assets/}" | LC_ALL=C sort)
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

run_and_quit "$unpacked/bin/kelvo_hex.exe" "$probe"
echo "PASS: $zip"
