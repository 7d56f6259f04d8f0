#!/usr/bin/env bash
# usage: installer.sh BUILD_DIR UNPACKED_ZIP PROBE VERSION
# The Windows installer of a cross build, made with CPack (NSIS) from
# BUILD_DIR, through its whole cycle in a Wine prefix of its own, made fresh:
#  - the setup program and the exe: PE32+ GUI programs, whose version
#    resource carries VERSION, with the same icon;
#  - an installer of an earlier version, with one file more, installed
#    silently into a folder given with /D= (a space and a non-ASCII letter);
#  - this version installed over it without /D=: it lands in the same
#    folder, with the files of the unpacked zip (UNPACKED_ZIP, made by the
#    package_zip test) and the uninstaller and no more, a Start-menu
#    shortcut to the exe and one to the uninstaller, one entry in the
#    Uninstall key with the name, version, publisher, icon and size;
#  - the installed program run from the shortcut's target: start-up report,
#    a frame, Escape, exit status 0;
#  - the uninstaller: no file, folder, shortcut or registry key more than
#    in the fresh prefix.
# Wine's exit codes of setup programs mean nothing (a failed install says 0),
# so every step is judged by the files and the registry it leaves.
# Runs on an Xvfb screen; KELVO_TEST_EMULATOR (scripts/targets/windows-wine)
# makes the prefix, with its settings (a crash fails, no crash dialog).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../package/common.sh"

build=$1
unpacked=$2
probe=$3
version=$4
old_version=0.0.0
[ "$version" != "$old_version" ] || fail "the earlier version must differ from $version"
[ -d "$unpacked/bin" ] || fail "no unpacked zip in $unpacked"
started=$SECONDS

out=$build/tests/targets/windows/installer
prefix=$out/wine
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
making_prefix=
cleanup() {
  stop_program
  [ -z "$making_prefix" ] || kill "$making_prefix" 2>/dev/null || true
  [ ! -d "$prefix" ] || WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
}
trap cleanup EXIT
[ ! -d "$prefix" ] || WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
rm -rf "$out"
mkdir -p "$out"

# --- A fresh prefix ----------------------------------------------------------
# Made by the tests' Wine wrapper, with its settings, on its first run; then
# every step runs in it directly, so that what one leaves the next one sees,
# with one Wine server of its own on this test's screen. Its user folders
# (Desktop, Documents) link to HOME: a folder of its own here, which must stay
# empty. Locale fixed: Wine's console code page (reg's output) follows it.
home=$out/home
temp=$out/temp
mkdir -p "$home" "$temp"
# Its words' blanks come after a backslash (cmake/testing.cmake).
# shellcheck disable=SC2162
read -a wrapper <<<"${KELVO_TEST_EMULATOR:?the Wine wrapper}"
# Made while cpack runs.
HOME=$home WINEPREFIX=$prefix "${wrapper[@]}" cmd.exe /c exit </dev/null >"$out/init.log" 2>&1 &
making_prefix=$!

# listed TEXT: its lines, each on a new line, indented (for failures).
listed() {
  local line
  while IFS= read -r line; do printf '\n  %s' "$line"; done <<<"$1"
}

# step NAME: a line with the time since the start.
step() {
  note "$(printf '%3d s' $((SECONDS - started))) $*"
}

# --- The setup programs ----------------------------------------------------
# make_setup DIR [CPACK_ARGS...]: prints the one setup program cpack makes.
make_setup() {
  local dir=$1
  shift
  # In a UTF-8 locale, as scripts/lib/build.sh's kelvo_cpack: libarchive and makensis
  # cannot take a path with another letter than ASCII's in the C locale.
  LC_ALL=C.UTF-8 cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$dir" "$@" >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; fail "cpack -G NSIS failed"; }
  local made=("$dir"/*.exe)
  if [ ${#made[@]} -ne 1 ] || [ ! -f "${made[0]}" ]; then fail "no single setup program in $dir"; fi
  echo "${made[0]}"
}
setup=$(make_setup "$out/setup")
[ "$(basename "$setup")" = "kelvo_hex-$version-windows-x64-setup.exe" ] ||
  fail "the setup program is named $(basename "$setup")"
note "$setup: $(stat -c %s "$setup") bytes"
mkdir "$out/old-extra"
echo "a file the earlier version had" >"$out/old-extra/old-only.txt"
old_setup=$(make_setup "$out/old-setup" -D "CPACK_PACKAGE_VERSION=$old_version" \
  -D "CPACK_INSTALLED_DIRECTORIES=$out/old-extra;.")
step "setup programs made"

rc() {
  x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null || fail "$1: no resources"
}
# check_program FILE: a 64-bit Windows GUI program whose version resource
# names VERSION; prints its resources.
check_program() {
  local file=$1 res numbers
  [[ $(file -b "$file") == "PE32+ executable (GUI) x86-64"* ]] ||
    fail "$(basename "$file") is not a 64-bit GUI program: $(file -b "$file")"
  res=$(rc "$file")
  numbers=${version//./, }
  for field in FILEVERSION PRODUCTVERSION; do
    grep -qx " $field $numbers, 0" <<<"$res" ||
      fail "$(basename "$file"): no $field $numbers, 0 in its version resource"
  done
  for key in FileVersion ProductVersion; do
    grep -qx "      VALUE \"$key\", \"$version\"" <<<"$res" ||
      fail "$(basename "$file"): its version resource has no $key \"$version\""
  done
  grep -qx '      VALUE "ProductName", "Kelvo Hex"' <<<"$res" ||
    fail "$(basename "$file"): its version resource names no product Kelvo Hex"
  echo "$res"
}
# icons RC: one checksum per icon image of a resource listing, sorted.
icons() {
  awk '/ 3 \/\* RT_ICON \*\/$/ { on = 1; data = ""; next }
       on && /^END$/ { print data; on = 0; next }
       on { data = data $0 }' <<<"$1" | while IFS= read -r data; do
    md5sum <<<"$data" | cut -d' ' -f1
  done | sort
}
exe_rc=$(check_program "$unpacked/bin/kelvo_hex.exe")
setup_rc=$(check_program "$setup")
exe_icons=$(icons "$exe_rc")
[ -n "$exe_icons" ] || fail "kelvo_hex.exe has no icon"
[ "$(icons "$setup_rc")" = "$exe_icons" ] || fail "the setup program's icon is not the program's"
strings "$setup" | grep '<dpiAware xmlns="[^"]*">true</dpiAware>' >/dev/null ||
  fail "the setup program's manifest does not declare it DPI aware"
note "both PE32+ GUI, version $version, one icon of $(wc -l <<<"$exe_icons") images"

status=0
wait "$making_prefix" || status=$?
making_prefix=
if [ "$status" -ne 0 ] || [ ! -f "$prefix/system.reg" ]; then
  cat "$out/init.log" >&2
  fail "no Wine prefix made in $prefix (status $status)"
fi
# The wrapper's own run went to a copy of hard links beside it, which would
# keep the prefix's 700 MB on disk.
for run in "$prefix"-runs/*/prefix; do
  [ ! -d "$run" ] || WINEPREFIX=$run "$server" -w
done
rm -rf "$prefix"-runs
export HOME=$home WINEPREFIX=$prefix LC_ALL=C.UTF-8 WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
export KELVO_TEMP="Z:${temp//\//\\}"
unset WINEPATH
drive_c=$(realpath "$prefix/drive_c")
step "fresh prefix"


# win ARGS...: one Windows program, then every process of the prefix ended
# (an uninstaller returns at once and carries on from a copy in TEMP).
win() {
  "$wine" "$@" </dev/null >>"$out/wine.log" 2>&1 || true
  "$server" -w
}
# The prefix's files, its registry keys and the registry's lines that name
# the program or its publisher, in keys of Windows' own too (the server
# writes the registry when it ends). Wine rewrites other values of its own
# (the screen's size, for one). Not the renames pending for the next boot:
# the uninstaller's copy of itself in TEMP, whose path names the checkout's
# folder, which may hold the name too (TEMP is checked below).
snapshot() {
  {
    (cd "$drive_c" && find .)
    sed -n 's/^\(\[.*\]\) [0-9]*$/\1/p' "$prefix/system.reg" "$prefix/user.reg"
    grep -h -i -e kelvo -e 'seed 67871588' "$prefix/system.reg" "$prefix/user.reg" |
      grep -v '^"PendingFileRenameOperations"='
  } | LC_ALL=C sort
}
# reg_values KEY: the key's values as NAME=VALUE lines, empty if it is missing.
reg_values() {
  "$wine" reg query "$1" </dev/null 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
    sed -n 's/^    \([^ ].*[^ ]\)    REG_[A-Z_]*    \(.*\)$/\1=\2/p' || true
}
# value_of NAME VALUES: one value of reg_values' output.
value_of() {
  sed -n "s/^$1=//p" <<<"$2"
}
# files_under DIR: the files under DIR, sorted.
files_under() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
# same_program_file A B: the files are equal, but for the time stamp and the
# checksum of a Windows program's header, which strip writes anew each time
# CPack installs it.
same_program_file() {
  cmp -s "$1" "$2" && return 0
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] || return 1
  [ "$(head -c 2 "$1")" = MZ ] && [ "$(head -c 2 "$2")" = MZ ] || return 1
  local pe
  pe=$(u32 "$1" 60)
  [ "$pe" = "$(u32 "$2" 60)" ] || return 1
  { cmp -l "$1" "$2" || true; } | awk -v stamp=$((pe + 8)) -v sum=$((pe + 88)) '
    { at = $1 - 1; if (!(at >= stamp && at < stamp + 4) && !(at >= sum && at < sum + 4)) bad = 1 }
    END { exit bad }'
}
# unix_path C:\...: the file in the prefix.
unix_path() {
  local p=${1//\\//}
  [[ $p == C:/* ]] || fail "$1 is not on drive C:"
  echo "$drive_c/${p#C:/}"
}
# program_path PATH: the program's view of a path of this machine, for
# tests/e2e/lib.sh's expected_stdout too: drive C: is the prefix's drive_c.
program_path() {
  local p=$1
  if [[ $p == "$drive_c"/* ]]; then p=C:/${p#"$drive_c"/}; else p=Z:$p; fi
  echo "${p//\//\\}"
}

# --- Shell links -------------------------------------------------------------
u16() { od -An -v -tu2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -v -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
# utf16 FILE OFFSET COUNT: COUNT UTF-16 code units at OFFSET (0: up to a NUL).
utf16() {
  local file=$1 at=$2 count=$3 unit text=
  while :; do
    unit=$(od -An -v -tx2 -j "$at" -N 2 "$file" | tr -d ' ')
    [ -n "$unit" ] || fail "$file: a string runs past the end"
    # A NUL ends it (Wine counts one in the length too).
    [ "$unit" != 0000 ] || break
    text+="\\u$unit"
    at=$((at + 2))
    if [ "$count" -gt 0 ]; then
      count=$((count - 1))
      [ "$count" -gt 0 ] || break
    fi
  done
  printf '%b' "$text"
}
# ansi FILE OFFSET: the NUL-ended string in Windows' ANSI code page (1252).
ansi() {
  tail -c +$(($2 + 1)) "$1" | head -z -n 1 | tr -d '\0' | iconv -f CP1252 -t UTF-8
}
# read_link FILE: sets LINK_TARGET (the local path of the LinkInfo) and
# LINK_WORKDIR from a shell link (Microsoft's [MS-SHLLINK] format).
read_link() {
  local file=$1 flags at size header base suffix unicode count bit
  [ "$(u32 "$file" 0)" = 76 ] || fail "$file is not a shell link"
  flags=$(u32 "$file" 20)
  at=76
  if ((flags & 0x1)); then at=$((at + 2 + $(u16 "$file" 76))); fi
  ((flags & 0x2)) || fail "$file has no link information"
  size=$(u32 "$file" "$at")
  header=$(u32 "$file" $((at + 4)))
  (($(u32 "$file" $((at + 8))) & 0x1)) || fail "$file does not point at a local file"
  if [ "$header" -ge 36 ]; then
    base=$(utf16 "$file" $((at + $(u32 "$file" $((at + 28))))) 0)
    suffix=$(utf16 "$file" $((at + $(u32 "$file" $((at + 32))))) 0)
  else
    base=$(ansi "$file" $((at + $(u32 "$file" $((at + 16))))))
    suffix=$(ansi "$file" $((at + $(u32 "$file" $((at + 24))))))
  fi
  LINK_TARGET=$base$suffix
  LINK_WORKDIR=
  at=$((at + size))
  unicode=$((flags & 0x80))
  # The strings that follow: name, relative path, working folder, arguments,
  # icon location, each counted, present as their flags say.
  for bit in 0x4 0x8 0x10 0x20 0x40; do
    ((flags & bit)) || continue
    count=$(u16 "$file" "$at")
    if ((bit == 0x10)); then
      ((unicode)) || fail "$file: ANSI strings"
      LINK_WORKDIR=$(utf16 "$file" $((at + 2)) "$count")
    fi
    at=$((at + 2 + count * (unicode ? 2 : 1)))
  done
}

# --- The cycle ---------------------------------------------------------------
fresh=$(snapshot)
installed=$(program_path "$drive_c/Program Files/Kelvo Hé")
default_dir="$drive_c/Program Files/Kelvo Hex"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kelvo_hex'
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kelvo Hex"
zip_files=$(files_under "$unpacked")

# Wine quotes an argument with a space, and NSIS then ignores /D=: the folder
# goes in pieces, which Wine joins with blanks.
read -ra to_folder <<<"/D=$installed"
win "$(program_path "$old_setup")" /S "${to_folder[@]}"
dir=$(unix_path "$installed")
[ "$(files_under "$dir")" = "$(LC_ALL=C sort <<<"$zip_files"$'\n'old-only.txt$'\n'Uninstall.exe)" ] ||
  fail "the earlier version's files in $dir differ:$(files_under "$dir" | sed 's/^/\n  /')"
[ "$(value_of DisplayVersion "$(reg_values "$uninstall_key")")" = "$old_version" ] ||
  fail "the earlier version is not registered"
step "version $old_version installed (/D=$installed)"

win "$(program_path "$setup")" /S
[ ! -e "$default_dir" ] || fail "the new version went to $default_dir, not over the earlier one"
[ "$(files_under "$dir")" = "$(LC_ALL=C sort <<<"$zip_files"$'\n'Uninstall.exe)" ] ||
  fail "the installed files differ from the zip's:$(diff <(LC_ALL=C sort <<<"$zip_files"$'\n'Uninstall.exe) <(files_under "$dir") | sed 's/^/\n  /')"
while IFS= read -r f; do
  same_program_file "$unpacked/$f" "$dir/$f" || fail "the installed $f differs from the zip's"
done <<<"$zip_files"
[[ $(file -b "$dir/Uninstall.exe") == "PE32+ executable (GUI) x86-64"* ]] ||
  fail "Uninstall.exe is not a 64-bit Windows program"
step "version $version installed over it"

# "Apps and features": one entry, this version's.
values=$(reg_values "$uninstall_key")
kib=$(find "$dir" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
expect_value() {
  [ "$(value_of "$1" "$values")" = "$2" ] ||
    fail "Uninstall key: $1 is '$(value_of "$1" "$values")', expected '$2'$(listed "$values")"
}
expect_value DisplayName "Kelvo Hex"
expect_value DisplayVersion "$version"
expect_value Publisher "Seed 67871588 maintainers"
expect_value DisplayIcon "$installed\\bin\\kelvo_hex.exe"
expect_value UninstallString "\"$installed\\Uninstall.exe\""
size=$(value_of EstimatedSize "$values")
if ! [[ $size =~ ^0x[0-9a-f]+$ ]] || (($(printf '%d' "$size") != kib)); then
  fail "Uninstall key: EstimatedSize is '$size', expected $kib KiB"
fi
entries=$(grep -c '^"DisplayName"="Kelvo Hex"' "$prefix/system.reg" || true)
[ "$entries" -eq 1 ] || fail "$entries entries named Kelvo Hex in the Uninstall key"
note "Uninstall key: $(tr '\n' ' ' <<<"$values")"

# The Start menu: the program and the uninstaller.
links=$(cd "$menu" 2>/dev/null && find . -type f | LC_ALL=C sort) || fail "no Start-menu folder $menu"
[ "$links" = $'./Kelvo Hex.lnk\n./Uninstall.lnk' ] || fail "Start-menu folder holds:$(listed "$links")"
read_link "$menu/Uninstall.lnk"
[ "$LINK_TARGET" = "$installed\\Uninstall.exe" ] || fail "Uninstall.lnk points at $LINK_TARGET"
read_link "$menu/Kelvo Hex.lnk"
[ "$LINK_TARGET" = "$installed\\bin\\kelvo_hex.exe" ] || fail "Kelvo Hex.lnk points at $LINK_TARGET"
note "Kelvo Hex.lnk: $LINK_TARGET, in $LINK_WORKDIR"
step "registry and shortcuts checked"

# The program, started as the shortcut starts it (EMULATOR: tests/e2e/lib.sh).
# shellcheck disable=SC2034
EMULATOR=("$wine")
run=$(mktemp -d)
start_program "$LINK_TARGET" "$run"
wait_window 20 >/dev/null
run_probe "$probe" wait-frame 20 || fail "installed program: no frame drawn"
xdotool key Escape
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || { cat "$run/stderr" >&2; fail "installed program: exit status $EXIT_STATUS"; }
read -r w h < <(screen_size)
expected_stdout "$(unix_path "$LINK_TARGET")" "$w" "$h"
check_stdout "$run/stdout" "${#STDOUT_PATTERNS[@]}"
check_empty_stderr "$run/stderr"
note "installed program: $(head -n 1 "$run/stdout")"
rm -rf "$run"
"$server" -w
step "installed program run"

uninstaller=$(value_of UninstallString "$values")
win "${uninstaller//\"/}" /S
[ ! -e "$dir" ] || fail "left after uninstalling:$(find "$dir" | sed 's/^/\n  /')"
[ ! -e "$menu" ] || fail "Start-menu folder left after uninstalling"
[ -z "$(reg_values "$uninstall_key")" ] || fail "Uninstall key left after uninstalling"
# Wine itself drops a key or two of its own; nothing may be added.
left=$(LC_ALL=C comm -13 <(echo "$fresh") <(snapshot))
[ -z "$left" ] || fail "left in the prefix after uninstalling:$(listed "$left")"
[ -z "$(ls -A "$home")" ] || fail "the prefix's user folders are not empty: $(ls -A "$home")"
# The uninstaller ran from a copy in TEMP, which goes; NSIS leaves the empty
# folder it made for it.
[ -z "$(find "$temp" -type f)" ] || fail "left in TEMP:$(find "$temp" -type f | sed 's/^/\n  /')"
step "uninstalled; prefix as fresh"

"$server" -k 2>/dev/null || true
rm -rf "$prefix"
echo "PASS: $setup ($((SECONDS - started)) s)"
