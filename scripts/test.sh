#!/usr/bin/env bash
# Installs what is needed, builds, starts a private PostgreSQL cluster and runs
# every test on both control-database engines.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
build=${ZEL_BUILD_DIR:-$top/build}
# shellcheck source=scripts/pg-cluster.sh
source "$top/scripts/pg-cluster.sh"
pg_start
trap pg_stop EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
