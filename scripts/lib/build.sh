# Shared by the scripts: configure and build one build folder.
# Warnings are errors in every build the scripts make.
# KELVO_JOBS caps the parallel jobs (default: every core).
kelvo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# kelvo_build <build-dir> [cmake options...]: everything in that folder.
kelvo_build() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja -DKELVO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "${KELVO_JOBS:-$(nproc)}"
}

# kelvo_build_targets <build-dir> <targets...>: just those (already configured
# folders keep their options).
kelvo_build_targets() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja -DKELVO_WERROR=ON >/dev/null
  cmake --build "$dir" --parallel "${KELVO_JOBS:-$(nproc)}" --target "$@"
}

# kelvo_build_preset <preset> [cmake options...]: that configure preset of
# CMakePresets.json, built in its own folder, build/<preset>.
kelvo_build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" -S "$kelvo_root" "$@" >/dev/null
  cmake --build "$kelvo_root/build/$preset" --parallel "${KELVO_JOBS:-$(nproc)}"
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
