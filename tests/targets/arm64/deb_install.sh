#!/usr/bin/env bash
# usage: scripts/targets/arm64-chroot run tests/targets/arm64/deb_install.sh KELVO_HEX_ARM64.deb [SHOT.png]
# The arm64 package as a user meets it: a pristine arm64 Debian 12 (debootstrap
# --foreign, its second stage run through qemu-user-static), in which apt-get
# installs the package with xvfb and xauth; an ordinary user starts kelvo_hex
# from their PATH on that system's Xvfb; a screenshot (default
# build/arm64-install/screenshot.png), Escape, status 0; then apt-get purge,
# after which none of the package's files is left.
#
# Runs inside the chroot of scripts/targets/arm64-chroot (debootstrap,
# qemu-user-static, ImageMagick and xdotool are there). The kernel runs arm64
# programs through qemu only while this runs: a binfmt_misc entry of its own,
# removed on exit.
# Takes about ten minutes, as everything in the arm64 system is emulated.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/build.sh"

[ -n "${KELVO_ARM64_CHROOT:-}" ] || fail "run it through scripts/targets/arm64-chroot run"
deb=$(realpath "$1")
top=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../..")/build/arm64-install
shot=${2:-$top/screenshot.png}
target=$top/root
entry=kelvo-qemu-aarch64
binfmt=/proc/sys/fs/binfmt_misc
[ -f "$deb" ] || fail "no package $deb"

xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  [ ! -e "$binfmt/$entry" ] || echo -1 >"$binfmt/$entry"
  for m in dev/pts dev proc sys; do
    if mountpoint -q "$target/$m"; then umount -l "$target/$m"; fi
  done
}
trap cleanup EXIT

mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt" ||
  fail "no binfmt_misc in this kernel: an arm64 system cannot run here"
# The ELF header of an aarch64 executable; F: the kernel opens qemu now, so
# it is found from inside the arm64 system too.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
echo ":$entry:M::$magic:$mask:/usr/bin/qemu-aarch64-static:F" >"$binfmt/register"
note "binfmt_misc: $entry registered ($(head -n 1 "$binfmt/$entry"))"

in_target() {
  chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

mirror=$(kelvo_debian_mirror) || exit 1
rm -rf --one-file-system "$target"
mkdir -p "$target"
start=$SECONDS
note "debootstrap --foreign --arch=arm64 from $mirror"
debootstrap --foreign --arch=arm64 --variant=minbase bookworm "$target" "$mirror" >"$top/debootstrap.log" 2>&1 ||
  { tail -n 20 "$top/debootstrap.log" >&2; fail "debootstrap (first stage) failed"; }
# mounts_for_target: /proc, /sys and /dev of the arm64 system (the second
# stage unmounts its own /proc when it ends, so again after it).
mounts_for_target() {
  mountpoint -q "$target/proc" || mount -t proc proc "$target/proc"
  mountpoint -q "$target/sys" || mount --bind /sys "$target/sys"
  mountpoint -q "$target/dev" || mount --bind /dev "$target/dev"
  mountpoint -q "$target/dev/pts" || mount --bind /dev/pts "$target/dev/pts"
}
mounts_for_target
in_target /debootstrap/debootstrap --second-stage >>"$top/debootstrap.log" 2>&1 ||
  { tail -n 20 "$top/debootstrap.log" >&2; fail "debootstrap (second stage) failed"; }
mounts_for_target
note "arm64 base system in $((SECONDS - start)) s: $(in_target uname -m), $(in_target dpkg --print-architecture)"
# The machine's sources for the new system's apt, written under $target only.
cp /etc/apt/sources.list.d/debian.sources "$target/etc/apt/sources.list.d/"
rm -f "$target/etc/apt/sources.list"
cp /etc/resolv.conf "$target/etc/resolv.conf"
in_target useradd -m -s /bin/bash player
# The files the package brings, to look for after the purge.
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's/^\.//')

cp "$deb" "$target/tmp/"
start=$SECONDS
in_target apt-get update -q >"$top/apt.log" 2>&1
in_target apt-get install -y -q --no-install-recommends "./tmp/$(basename "$deb")" xvfb xauth \
  >>"$top/apt.log" 2>&1 || { tail -n 30 "$top/apt.log" >&2; fail "apt-get install failed"; }
note "apt-get install ./$(basename "$deb") xvfb xauth: $((SECONDS - start)) s, $(grep -c '^Setting up' "$top/apt.log") packages set up"
in_target dpkg -s kelvo-hex | grep -E '^(Status|Architecture|Version):'

# The arm64 Xvfb; its display is reached from here through its abstract socket.
mkfifo "$top/display"
in_target Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$top/display" 2>"$top/xvfb.log" &
xvfb_pid=$!
read -r -t 120 number <"$top/display" || { cat "$top/xvfb.log" >&2; fail "Xvfb did not start"; }
rm -f "$top/display"
export DISPLAY=:$number
note "arm64 Xvfb on $DISPLAY"

# shellcheck disable=SC2016  # the player's own shell expands it
login_path=$(in_target su - player -c 'echo "$PATH"')
note "player's PATH: $login_path; kelvo_hex is $(in_target su - player -c 'command -v kelvo_hex')"
in_target su - player -c "DISPLAY=$DISPLAY kelvo_hex" >"$top/stdout" 2>"$top/stderr" &
PROGRAM_PID=$!
trap 'stop_program; cleanup' EXIT
wait_window 120 >/dev/null
note "window up"
# drawn: the screenshot shows a drawn frame, no longer the black window it is
# before the first one: nine tenths of it brighter than 8% grey (sky, ground,
# the lit map; only the map's unlit side is darker).
drawn() {
  import -window root "$shot" &&
    convert "$shot" -colorspace gray -threshold 8% -format '%[fx:mean >= 0.9]' info: | grep -qx 1
}
WAIT_FACTOR=1 wait_until 120 drawn || fail "no frame drawn within 120 s"
note "screenshot: $shot"
xdotool key Escape
wait_exit 60
cat "$top/stdout"
[ "$EXIT_STATUS" -eq 0 ] || { cat "$top/stderr" >&2; fail "kelvo_hex: exit status $EXIT_STATUS"; }
[ ! -s "$top/stderr" ] || { cat "$top/stderr" >&2; fail "kelvo_hex wrote to stderr"; }
grep -qx 'current_exe = /usr/lib/kelvo-hex/bin/kelvo_hex' "$top/stdout" || fail "unexpected current_exe"
note "kelvo_hex ended with status 0 after Escape"

in_target apt-get purge -y -q kelvo-hex >"$top/purge.log" 2>&1 || { cat "$top/purge.log" >&2; fail "purge failed"; }
left=()
for f in "${files[@]}" /usr/lib/kelvo-hex /usr/share/kelvo-hex /usr/share/doc/kelvo-hex; do
  if [ -e "$target$f" ] || [ -L "$target$f" ]; then left+=("$f"); fi
done
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
in_target dpkg -s kelvo-hex >/dev/null 2>&1 && fail "dpkg still knows kelvo-hex"
note "purged: none of its ${#files[@]} files is left"
echo "PASS: the arm64 package installs, runs from a user's PATH, and purges clean"
