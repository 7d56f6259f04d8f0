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
