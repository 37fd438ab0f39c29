#!/usr/bin/env bash
# Installs what is needed, builds, starts a private PostgreSQL cluster and runs
# every test on both control-database engines; then runs the fuzzers for a
# short while, and every test once more in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Prints the wall and CPU time of each phase.
#
# ZEL_JOBS: parallel compile jobs (default: every core); ZEL_BUILD_JOBS,
# where set, the compile jobs alone. ZEL_TEST_JOBS: test processes at once
# (default: two more than the cores, as a test process often waits on the
# database server, a commit's sync or a program it started).
# Build folders: $ZEL_BUILD_DIR (build/), $ZEL_FUZZ_BUILD_DIR (build-fuzz/),
# $ZEL_ASAN_BUILD_DIR (build-asan/). ZEL_SANITIZE=0 leaves the fuzzing and
# the sanitizer build and run out (for a quick run; CI runs them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ZEL_JOBS:-$(nproc)}
export ZEL_JOBS=$jobs
build_jobs=${ZEL_BUILD_JOBS:-$jobs}
test_jobs=${ZEL_TEST_JOBS:-$((jobs + 2))}
build=${ZEL_BUILD_DIR:-$top/build}
sanitize=${ZEL_SANITIZE:-1}
asan_build=${ZEL_ASAN_BUILD_DIR:-$top/build-asan}
fuzz_build=${ZEL_FUZZ_BUILD_DIR:-$top/build-fuzz}

# A phase's wall time, and the processor time of the processes it waited for
# (compilers, tests, psql), from the shell's own `times` (which a command
# substitution's subshell would not have); the PostgreSQL server's time is
# added beside a test phase.
children_cpu() { # sets cpu_now
  times >"$run_tmp/times"
  cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$run_tmp/times")
}
server_cpu() {
  local pid
  pid=$(head -n 1 "${ZEL_PG_DIR:-/nonexistent}/data/postmaster.pid" 2>/dev/null) || { echo 0; return; }
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15 + $16 + $17) / hz }' "/proc/$pid/stat" \
    2>/dev/null || echo 0
}
timings=()
phase() {
  local name=$1 wall0=$SECONDS cpu0 server0 cpu server cpu_now
  shift
  children_cpu
  cpu0=$cpu_now
  server0=$(server_cpu)
  "$@"
  children_cpu
  cpu=$(awk -v a="$cpu0" -v b="$cpu_now" 'BEGIN { printf "%.0f", b - a }')
  server=$(awk -v a="$server0" -v b="$(server_cpu)" 'BEGIN { printf "%.0f", b - a }')
  local line
  line=$(printf '%-34s %5d s wall, %5d s CPU' "$name" $((SECONDS - wall0)) "$cpu")
  [ "$server" != 0 ] && line+=" (+ $server s PostgreSQL server)"
  echo "== $line"
  timings+=("$line")
}

# Everything the tests put in the temporary folder (template databases,
# installation trees, driver registrations) goes in one folder of this run,
# removed at the end; the PostgreSQL cluster removes its own.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/zeltest-run.XXXXXX")
export TMPDIR=$run_tmp
# shellcheck source=scripts/pg-cluster.sh
source "$top/scripts/pg-cluster.sh"
finish() { pg_stop; rm -rf "$run_tmp"; }
trap finish EXIT

start=$SECONDS
phase "dependencies" "$top/scripts/deps.sh"
# Line tables only (-g1) rather than full debug information: a failure's
# stack still names files and lines, and the compile takes a quarter less.
phase "build (gcc)" "$top/scripts/build.sh" -DZEL_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
pg_start

# Every test, on SQLite and on the private cluster, each test binary run as
# a few shards (tests/CMakeLists.txt); --output-on-failure shows a failing
# shard's GoogleTest output, which names the failing tests.
phase "tests (gcc)" ctest --test-dir "$build" --output-on-failure -j"$test_jobs"

if [ "$sanitize" != 0 ]; then
  # Fuzzing of the tag-file reader and the tag-parameter parser: a short
  # libFuzzer run of each (30 seconds, seeded from the reader's test
  # fixtures), side by side when there are two jobs, in a build of the tag
  # modules alone made with clang and the address and undefined-behaviour
  # sanitizers. A crash, hang, leak or overrun fails the script.
  phase "build (clang, fuzzers)" bash -c '
    CC=clang CXX=clang++ cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_FUZZERS=ON \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
      >/dev/null
    cmake --build "$2" -j"$3" --target fuzz_tag_reader fuzz_tag_parms >/dev/null' \
    build "$top" "$fuzz_build" "$build_jobs"
  fuzz() {
    local fuzzer=$1 corpus="$fuzz_build/corpus/$1"
    rm -rf "$corpus" && mkdir -p "$corpus"
    if ! "$fuzz_build/fuzz/$fuzzer" -max_total_time=30 -seed=1 -timeout=10 -max_len=4096 \
        -rss_limit_mb=2048 -artifact_prefix="$fuzz_build/" "$corpus" "$top/tests/tag/fixtures" \
        >"$fuzz_build/$fuzzer.log" 2>&1; then
      tail -n 60 "$fuzz_build/$fuzzer.log" >&2
      echo "fuzzing $fuzzer found a failure" >&2
      return 1
    fi
    echo "fuzzing $fuzzer: $(grep -c . "$fuzz_build/$fuzzer.log") log lines, no failure"
  }
  fuzz_all() {
    if [ "$jobs" -ge 2 ]; then
      # Both are waited for: the script's exit removes the temporary folder
      # that the other one still writes in.
      local a b ra=0 rb=0
      fuzz fuzz_tag_reader & a=$!
      fuzz fuzz_tag_parms & b=$!
      wait "$a" || ra=$?
      wait "$b" || rb=$?
      [ "$ra" = 0 ] && [ "$rb" = 0 ]
    else
      fuzz fuzz_tag_reader && fuzz fuzz_tag_parms
    fi
  }
  phase "fuzzing" fuzz_all

  # The sanitizer build: clang, with AddressSanitizer and
  # UndefinedBehaviorSanitizer (an undefined behaviour ends the test; see
  # ZEL_SANITIZE in CMakeLists.txt), asserts on, -Werror on our code as in
  # build.sh (the system headers are -isystem), so that both compilers'
  # warnings hold. clang rather than gcc: gcc's AddressSanitizer guards the
  # records of every undefined-behaviour check as globals of their own (some
  # 155,000 in the import program), and registers each at every start of a
  # program; clang leaves them out, starts a program in a quarter less time
  # and compiles in half the time. -O1 and line tables only: reports still
  # name files and lines.
  phase "build (clang, sanitizers)" bash -c '
    cmake -S "$1" -B "$2" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DZEL_WERROR=ON -DZEL_BUILD_TESTS=ON \
      -DZEL_SANITIZE=ON >/dev/null
    cmake --build "$2" -j"$3"' build "$top" "$asan_build" "$build_jobs"

  # Every test again under the sanitizers on the same cluster. Leaks that
  # the ODBC drivers and the driver manager keep for the process's life are
  # suppressed (scripts/lsan.supp); every other report fails its test.
  echo "Every test again under AddressSanitizer and UndefinedBehaviorSanitizer ($asan_build)"
  phase "tests (clang, sanitizers)" env \
    ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan_build" --output-on-failure -j"$test_jobs"
fi
echo "Times of the phases ($build_jobs compile jobs, $test_jobs test processes):"
printf '  %s\n' "${timings[@]}"
echo "All tests passed in $((SECONDS - start)) seconds"
