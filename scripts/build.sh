#!/usr/bin/env bash
# Configures and builds into $ZEL_BUILD_DIR (default: build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
