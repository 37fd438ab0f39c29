#!/usr/bin/env bash
# Builds the benchmark into $ZEL_BUILD_DIR (default: build/) with
# $ZEL_BUILD_JOBS jobs (default 4, so that it runs beside other work), starts
# a private PostgreSQL cluster that syncs its commits as a real server does,
# on a free port of its own, runs the benchmark on SQLite and on that
# cluster, and stops the cluster again.
#
#   bash bench/run.sh                      # N = 100, 1000, 10000; 300 s per run at most
#   bash bench/run.sh --tables 100,1000 --engine sqlite --timeout-per-run 0
#
# Arguments go to the program (zelbench --help lists them); they come after
# the defaults here, so they override them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$top/build}
if ! log=$(ZEL_BUILD_DIR=$build ZEL_BUILD_JOBS=${ZEL_BUILD_JOBS:-4} bash "$top/scripts/build.sh" -DZEL_BUILD_TESTS=OFF \
    -DZEL_BUILD_BENCH=ON 2>&1); then
  printf '%s\n' "$log" >&2
  echo "bench/run.sh: the build failed (scripts/deps.sh installs what it needs)" >&2
  exit 1
fi

# shellcheck source=scripts/pg-cluster.sh
source "$top/scripts/pg-cluster.sh"
pg_start --fsync --free-port
trap pg_stop EXIT
"$build/bench/zelbench" --tables 100,1000,10000 --timeout-per-run 300 "$@"
