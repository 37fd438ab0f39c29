#!/usr/bin/env bash
# Configures and builds into $ZEL_BUILD_DIR (default: build/), with
# $ZEL_BUILD_JOBS jobs at a time, else $ZEL_JOBS (default: every core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"${ZEL_BUILD_JOBS:-${ZEL_JOBS:-$(nproc)}}"
