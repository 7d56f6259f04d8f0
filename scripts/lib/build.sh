# shellcheck shell=bash
# Shared by the scripts: configure and build one build folder, run a test
# preset, make a Debian package, read the list of targets.
# Warnings are errors in every build the scripts make.
# KELVO_JOBS caps the parallel jobs (default: every core).
kelvo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
kelvo_jobs=${KELVO_JOBS:-$(nproc)}

# kelvo_build <build-dir> [cmake options...]: everything in that folder.
kelvo_build() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja -DKELVO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "$kelvo_jobs"
}

# kelvo_build_targets <build-dir> <targets...>: just those (already configured
# folders keep their options).
kelvo_build_targets() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja -DKELVO_WERROR=ON >/dev/null
  cmake --build "$dir" --parallel "$kelvo_jobs" --target "$@"
}

# kelvo_build_preset <preset> [cmake options...]: that configure preset of
# CMakePresets.json and its build preset, in its own folder, build/<preset>.
kelvo_build_preset() {
  local preset=$1 start=$SECONDS
  shift
  (
    cd "$kelvo_root" || exit
    cmake --preset "$preset" "$@" >/dev/null
    cmake --build --preset "$preset" --parallel "$kelvo_jobs"
  )
  kelvo_note_time "build $preset" "$start"
}

# kelvo_test_preset <preset>: its test preset, which carries the ctest flags;
# the parallel jobs come from here, as a preset's "jobs" is a fixed number.
kelvo_test_preset() {
  local preset=$1 start=$SECONDS
  (
    cd "$kelvo_root" || exit
    CTEST_PARALLEL_LEVEL=$kelvo_jobs ctest --preset "$preset"
  )
  kelvo_note_time "test $preset" "$start"
}

# kelvo_note_time NAME START: adds "NAME took so long" to KELVO_STAGE_LOG if
# set (scripts/test prints those lines with its own stage times).
kelvo_note_time() {
  [ -n "${KELVO_STAGE_LOG:-}" ] || return 0
  printf '%4ds    %s\n' $((SECONDS - $2)) "$1" >>"$KELVO_STAGE_LOG"
}

# kelvo_debian_package <build-dir> [cmake options...]: builds the program as
# Debian builds its packages (dpkg-buildflags, all hardening on; for another
# architecture set DEB_HOST_ARCH and give its toolchain file), makes
# kelvo-hex_<version>_<arch>.deb with CPack and prints its path.
kelvo_debian_package() {
  local dir=$1 cxxflags ldflags
  shift
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  # dpkg-buildflags sets the optimisation; the build type adds only NDEBUG.
  kelvo_build "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    -DKELVO_TESTS=OFF -DKELVO_BENCH=OFF -DKELVO_TOOLS=OFF "$@"
  kelvo_cpack "$dir" deb deb
}

# kelvo_cpack <build-dir> <folder> <extension> [cpack options...]: the one
# package CPack makes of that build folder, made afresh in <build-dir>/<folder>;
# prints its path.
kelvo_cpack() {
  local dir=$1 folder=$2 ext=$3
  shift 3
  rm -rf "${dir:?}/$folder"
  # In a UTF-8 locale whatever the caller's: libarchive converts each path to
  # the locale's character set, and in the C locale's ASCII it cannot open a
  # path with another letter (the build folder's). The names it packs are
  # ASCII, the same bytes in either.
  LC_ALL=C.UTF-8 cpack --config "$dir/CPackConfig.cmake" -B "$dir/$folder" "$@" >&2
  local made=("$dir/$folder"/*."$ext")
  if [ ${#made[@]} -ne 1 ] || [ ! -f "${made[0]}" ]; then
    echo "package: no single .$ext in $dir/$folder" >&2
    return 1
  fi
  echo "${made[0]}"
}

# kelvo_targets: the targets of scripts/targets/list, in order.
kelvo_targets() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$kelvo_root/scripts/targets/list"
}

# kelvo_target <name>: prints the path of that target's script, or fails
# naming the targets there are.
kelvo_target() {
  if kelvo_targets | grep -qx -- "$1"; then
    echo "$kelvo_root/scripts/targets/$1"
  else
    echo "no target '$1'; the targets: $(kelvo_targets | tr '\n' ' ')" >&2
    return 1
  fi
}

# kelvo_pick_presets <target's presets...> -- [asked...]: prints the asked
# presets (default: all of the target's), failing on one the target lacks.
kelvo_pick_presets() {
  local own=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    own+=("$1")
    shift
  done
  shift
  [ $# -gt 0 ] || set -- "${own[@]}"
  local p
  for p in "$@"; do
    if ! printf '%s\n' "${own[@]}" | grep -qx -- "$p"; then
      echo "no preset '$p' here; this target's presets: ${own[*]}" >&2
      return 1
    fi
  done
  printf '%s\n' "$@"
}

# kelvo_debian_mirror: prints the Debian mirror this machine's apt sources
# name (only read: the chroots and private apt lists the scripts make use
# the same archive).
kelvo_debian_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources" >&2; return 1; }
  echo "$mirror"
}
