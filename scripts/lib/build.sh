# Shared by the scripts: configure and build one build folder.
# usage: kelvo_build <build-dir> [cmake options...]
kelvo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

kelvo_build() {
  local dir=$1
  shift
  cmake -S "$kelvo_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
