#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   ./test.sh              the normal build, in build/
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   ./test.sh --tsan       ThreadSanitizer, in build-tsan/
#   ./test.sh --full       the normal run, then LibreOffice and poppler open the
#                          reports' RTF and PDF (tools/check_rtf_office.sh)
# Under a sanitizer every process the tests start (silotherm-cli, ft3sim, the
# C programs) runs instrumented too; a report from any of them fails the run.
# The archive tests run against SQLite and against a private PostgreSQL
# server started for the run (tools/pgcluster.sh) and stopped at the end, also
# on failure; with SILOTHERM_TEST_PG set they use that server instead.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
source tools/pgcluster.sh

mode=plain
case "${1:-}" in
  "") ;;
  --sanitize) mode=asan ;;
  --tsan) mode=tsan ;;
  --full) mode=full ;;
  *)
    echo "usage: ./test.sh [--sanitize | --tsan | --full]" >&2
    exit 2
    ;;
esac
[ $# -le 1 ] || { echo "usage: ./test.sh [--sanitize | --tsan | --full]" >&2; exit 2; }

SILOTHERM_PACKAGES+=("${SILOTHERM_TEST_PACKAGES[@]}")
silotherm_ensure_packages

trap silotherm_pg_stop EXIT
trap 'exit 130' INT TERM

if [ "$mode" = plain ]; then
  silotherm_configure_and_build build
  silotherm_pg_start
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
  exit $?
fi
if [ "$mode" = full ]; then
  SILOTHERM_PACKAGES+=("${SILOTHERM_FULL_PACKAGES[@]}")
  silotherm_ensure_packages
  silotherm_configure_and_build build
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
  exec tools/check_rtf_office.sh build
fi

# A report ends the process with exit code 86. AddressSanitizer, its leak
# check and ThreadSanitizer also write each report to a file of their own
# (log_path.PID), so that a report from a child whose exit code the test does
# not look at is not lost. g++'s UndefinedBehaviorSanitizer, next to
# AddressSanitizer, writes to stderr only: its reports are found in the
# tests' output (ft3sim writes to its test's stderr; the CLI tests' runner
# fails a test on a report in silotherm-cli's stderr).
reports=$(mktemp -d)
trap 'rm -rf "$reports"; silotherm_pg_stop' EXIT
if [ "$mode" = asan ]; then
  dir=build-asan
  silotherm_configure_and_build "$dir" -DSILOTHERM_SANITIZE=address,undefined -DSILOTHERM_BENCH=OFF
  export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:log_path=$reports/asan"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:log_path=$reports/ubsan"
else
  dir=build-tsan
  silotherm_configure_and_build "$dir" -DSILOTHERM_SANITIZE=thread -DSILOTHERM_BENCH=OFF
  export TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/tools/tsan.supp:log_path=$reports/tsan"
fi

silotherm_pg_start
status=0
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 900 || status=$?
found=0
for f in "$reports"/*; do
  [ -e "$f" ] || continue
  echo "==== sanitizer report $(basename "$f")" >&2
  cat "$f" >&2
  found=1
done
log="$dir/Testing/Temporary/LastTest.log"
if [ -f "$log" ] && grep -q -E 'runtime error:|ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer' "$log"; then
  echo "==== sanitizer reports in the tests' output ($log)" >&2
  grep -n -E -A12 'runtime error:|ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer' "$log" >&2
  found=1
fi
if [ "$found" = 1 ]; then
  echo "test.sh: sanitizer reports above" >&2
  status=1
fi
exit "$status"
