#!/usr/bin/env bash
# Installs what is needed, builds, starts a private PostgreSQL cluster and runs
# every test on both control-database engines; then runs every test once more
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Build folders: $ZEL_BUILD_DIR (build/), $ZEL_FUZZ_BUILD_DIR (build-fuzz/),
# $ZEL_ASAN_BUILD_DIR (build-asan/). ZEL_SANITIZE=0 leaves the sanitizer
# build and run out (for a quick run; CI runs it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
"$top/scripts/deps.sh"
"$top/scripts/build.sh" -DZEL_BUILD_TESTS=ON
build=${ZEL_BUILD_DIR:-$top/build}
sanitize=${ZEL_SANITIZE:-1}
asan_build=${ZEL_ASAN_BUILD_DIR:-$top/build-asan}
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
# The sanitizer build: gcc, as build.sh, with AddressSanitizer and
# UndefinedBehaviorSanitizer (an undefined behaviour ends the test; see
# ZEL_SANITIZE in CMakeLists.txt), -Werror on our code as in build.sh (the
# system headers are -isystem, so their warnings do not count). -O1 and line
# tables only: reports still name files and lines, and gcc compiles in a
# third of the time that -O2 -g takes with the sanitizers.
if [ "$sanitize" != 0 ]; then
  cmake -S "$top" -B "$asan_build" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DZEL_WERROR=ON -DZEL_BUILD_TESTS=ON \
    -DZEL_SANITIZE=ON >/dev/null
  cmake --build "$asan_build" -j"$(nproc)"
fi

# ---------------------------------------------------------------------------
# Every test, on SQLite and on a private PostgreSQL cluster; then every test
# of the sanitizer build on the same cluster. Leaks that the ODBC drivers and
# the driver manager keep for the process's life are suppressed
# (scripts/lsan.supp); every other report fails its test.
# shellcheck source=scripts/pg-cluster.sh
source "$top/scripts/pg-cluster.sh"
pg_start
trap pg_stop EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
if [ "$sanitize" != 0 ]; then
  echo "Every test again under AddressSanitizer and UndefinedBehaviorSanitizer ($asan_build)"
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan_build" --output-on-failure -j"$(nproc)" --timeout 900
fi
echo "All tests passed in $((SECONDS - start)) seconds"

