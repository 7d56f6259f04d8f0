#!/usr/bin/env bash
# usage: tests/release/source.sh
# The source tarball as a user or a distributor meets it: made twice from the
# same commit (byte for byte the same), holding one top folder with exactly
# the tracked files, then unpacked into build/source-check, where no git
# checkout is visible and a `git` on PATH fails (and leaves a mark), and
# built, tested and run from there with the README's commands, in a folder
# whose name has a space and a letter beyond ASCII, in the C locale (what a
# container without locales has). The packages are installed first; the
# rest runs without a network where the kernel lets a new network namespace
# be made. The verbs run under scripts/lib/profiles-enough: what they run
# comes from the profiles they install.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/build.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

make_tarball() { "$kelvo_root/scripts/lib/source-tarball" | tail -n 1; }
tarball=$("$kelvo_root/scripts/lib/profiles-enough" "$kelvo_root/scripts/lib/source-tarball" | tail -n 1)
first=$(mktemp)
trap 'rm -f "$first"' EXIT
cp "$tarball" "$first"
# Once more, a second later, from elsewhere, in another time zone and umask.
sleep 1
again=$(cd / && umask 077 && TZ=Pacific/Kiritimati make_tarball)
[ "$again" = "$tarball" ] || fail "made at $again, then at $tarball"
cmp "$first" "$tarball" || fail "two tarballs of one commit differ"
note "reproducible: $(sha256sum <"$tarball" | cut -d' ' -f1), $(stat -c %s "$tarball") bytes"

version=$(basename "$tarball" .tar.xz)
version=${version#kelvo_hex-}
top=kelvo_hex-$version
git=(git -C "$kelvo_root")
commit_time=$("${git[@]}" log -1 --format=%ct HEAD)
listing=$(tar -tJf "$tarball")
outside=$(grep -v "^$top/" <<<"$listing" | grep -vx "$top/" || true)
[ -z "$outside" ] || fail "entries outside $top/: $outside"
diff <("${git[@]}" ls-tree -r --name-only HEAD | sort) \
  <(grep -v '/$' <<<"$listing" | sed "s|^$top/||" | sort) >&2 ||
  fail "the tarball's files differ from HEAD's tracked files (< HEAD, > tarball)"
ignored=$(grep -v '/$' <<<"$listing" | sed "s|^$top/||" |
  "${git[@]}" check-ignore --no-index --stdin || true)
[ -z "$ignored" ] || fail "files git ignores: $ignored"
verbose=$(TZ=UTC tar --numeric-owner --full-time -tvJf "$tarball")
odd=$(awk -v t="$(TZ=UTC date -d "@$commit_time" '+%F %T')" '$2 != "0/0" || $4 " " $5 != t ||
  ($1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x" && $1 != "lrwxrwxrwx")' <<<"$verbose")
[ -z "$odd" ] || fail "entries not 0/0, 644/755 at the commit's time: $odd"
note "$(grep -vc '/$' <<<"$listing") files in $top/, HEAD's tracked files, owner 0/0, modes 644/755 (links 777), the commit's time"

# Unpacked where git finds no repository above, with a git that fails.
check=$kelvo_root/build/source-check
rm -rf "$check"
mkdir -p "$check/bin"
cat >"$check/bin/git" <<GIT
#!/bin/sh
echo "git \$* (from \$PWD)" >>"$check/git-called"
echo "git is not there for a source tarball's build" >&2
exit 1
GIT
chmod +x "$check/bin/git"
place="$check/Kelvo Hé src"
mkdir -p "$place"
tar -xJf "$tarball" -C "$place"
src=$place/$top

# The lint's findings depend only on the files it reads: when the unpacked
# files are the checkout's, byte for byte (the whole run has linted the
# checkout), what can differ is which files it finds here without git. Then
# only its lists are compared; otherwise (changes HEAD lacks) the quick
# test, lint and all, runs in the unpacked tree.
names=$(grep -v '/$' <<<"$listing" | sed "s|^$top/||")
sums() { (cd "$1" && tr '\n' '\0' <<<"$names" | xargs -0 sha256sum -- 2>/dev/null); }
checkout_lint=
if [ "$(sums "$kelvo_root")" = "$(sums "$src")" ] && grep -q -- '--files' "$src/scripts/lint" 2>/dev/null; then
  checkout_lint=$("$kelvo_root/scripts/lint" --files)
  note "the unpacked files are the checkout's: the lint's file lists are compared, its checks not run again"
fi
export GIT_CEILING_DIRECTORIES=$check
export PATH=$check/bin:$PATH
export KELVO_JOBS=${KELVO_JOBS:-4}
export LC_ALL=C LANG=C
unset LANGUAGE
enough=(scripts/lib/profiles-enough)
[ -x "$src/${enough[0]}" ] || enough=()
cd "$src"
! git rev-parse --git-dir >/dev/null 2>&1 || fail "a git repository is visible from $src"
rm -f "$check/git-called"

# apt-get may reach Debian's archive; nothing after it may reach anything.
# So every profile the steps below install from is installed here first:
# the quick test's (test and the build machine's target) where the tree has
# the targets' list, else the one list of scripts/install-deps.
if [ -f scripts/targets/list ]; then
  scripts/install-deps test "$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/targets/list | head -n 1)"
else
  scripts/install-deps
fi
offline=()
if unshare --net true 2>/dev/null; then
  offline=(unshare --net)
  note "building, testing and running without a network"
else
  note "no network namespace here: building, testing and running with the network"
fi
start=$SECONDS
if [ -n "$checkout_lint" ]; then
  diff <(echo "$checkout_lint") <("${offline[@]}" scripts/lint --files) >&2 ||
    fail "the lint reads other files here than in the checkout (< checkout, > tarball)"
  note "the lint's lists: $(wc -l <<<"$checkout_lint") files, as in the checkout"
  # What `scripts/test quick` runs after the lint, but for the suites that
  # only run again on softpipe what they ran on llvmpipe: which rasterizer
  # draws does not depend on where the sources came from.
  "${offline[@]}" ${enough[@]+"${enough[@]}"} scripts/targets/linux build test-release
  CTEST_PARALLEL_LEVEL=$KELVO_JOBS "${offline[@]}" ctest --preset test-release -LE softpipe
elif [ -f scripts/targets/list ]; then
  "${offline[@]}" scripts/test quick
else
  # test-release's build and suites, as the whole test run makes them.
  "${offline[@]}" bash -c 'source scripts/lib/build.sh && kelvo_build_preset test-release'
  "${offline[@]}" ctest --test-dir build/test-release --output-on-failure \
    --parallel "$KELVO_JOBS" --timeout 600
fi
note "tests of the unpacked tarball passed in $((SECONDS - start)) s"

start=$SECONDS
out=$("${offline[@]}" env DISPLAY= ${enough[@]+"${enough[@]}"} scripts/run) || { echo "$out" >&2; fail "scripts/run failed"; }
shot=$(sed -n 's/^screenshot saved to //p' <<<"$out" | tail -n 1)
[ "$shot" = "$src/build/screenshot.png" ] || { echo "$out" >&2; fail "scripts/run saved no screenshot in the unpacked tree: '$shot'"; }
file -b "$shot" | grep -q '^PNG image data, 1920 x 1080,' || fail "$shot is $(file -b "$shot")"
grep -qx 'kelvo_hex exited with status 0' <<<"$out" || { echo "$out" >&2; fail "the program did not exit 0"; }
note "scripts/run: $shot in $((SECONDS - start)) s"

[ ! -e "$check/git-called" ] || fail "steps called git: $(cat "$check/git-called")"
echo "PASS: the source tarball is reproducible, holds the tracked files and builds, tests and runs without git"
