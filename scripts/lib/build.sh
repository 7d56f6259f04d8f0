# Shared by the scripts: configure and build one build folder.
kelvo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# kelvo_build <build-dir> [cmake options...]: everything in that folder.
kelvo_build() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# kelvo_build_targets <build-dir> <targets...>: just those (already configured
# folders keep their options).
kelvo_build_targets() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" --target "$@"
}
