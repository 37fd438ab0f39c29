#!/usr/bin/env bash
# Installs what is needed, builds, starts a private PostgreSQL cluster and runs
# every test on both control-database engines.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" -DZEL_BUILD_TESTS=ON
build=${ZEL_BUILD_DIR:-$top/build}
# ---------------------------------------------------------------------------
# Fuzzing of the tag-file reader and the tag-parameter parser: a short
# libFuzzer run (30 seconds each, seeded from the reader's test fixtures) in
# a build of its own, made with clang and the address and undefined-behaviour
# sanitizers. A crash, hang, leak or overrun fails the script.
fuzz_build=${ZEL_FUZZ_BUILD_DIR:-$top/build-fuzz}
CC=clang CXX=clang++ cmake -S "$top" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_FUZZERS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  >/dev/null
cmake --build "$fuzz_build" -j"$(nproc)" --target fuzz_tag_reader fuzz_tag_parms >/dev/null
for fuzzer in fuzz_tag_reader fuzz_tag_parms; do
  corpus="$fuzz_build/corpus/$fuzzer"
  rm -rf "$corpus" && mkdir -p "$corpus"
  if ! "$fuzz_build/fuzz/$fuzzer" -max_total_time=30 -seed=1 -timeout=10 -max_len=4096 \
      -rss_limit_mb=2048 -artifact_prefix="$fuzz_build/" "$corpus" "$top/tests/tag/fixtures" \
      >"$fuzz_build/$fuzzer.log" 2>&1; then
    tail -n 60 "$fuzz_build/$fuzzer.log" >&2
    echo "fuzzing $fuzzer found a failure" >&2
    exit 1
  fi
  echo "fuzzing $fuzzer: $(grep -c . "$fuzz_build/$fuzzer.log") log lines, no failure"
done

# ---------------------------------------------------------------------------
# Every test, on SQLite and on a private PostgreSQL cluster.
# shellcheck source=scripts/pg-cluster.sh
source "$top/scripts/pg-cluster.sh"
pg_start
trap pg_stop EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600

