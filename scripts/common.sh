# Shared by the scripts: configure and build a build folder. VRW_JOBS caps the parallel jobs.
# usage: build_tree DIR [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_DIR=${CCACHE_DIR:-$root/build/.ccache}
jobs=${VRW_JOBS:-$(nproc 2>/dev/null || echo 2)}

build_tree() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
