#!/bin/sh
# Runs the canary (tsancanary.cpp) under ThreadSanitizer with the project's
# suppressions and passes only when its race is reported, naming the slot.
# The report goes to a folder of its own, so that the sanitizer runs of
# test.sh do not count this intended one as a finding.
# usage: tsancanary.sh PROGRAM SUPPRESSIONS
program=$1
suppressions=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
TSAN_OPTIONS="halt_on_error=1:exitcode=86:suppressions=$suppressions:log_path=$dir/report" \
  QT_QPA_PLATFORM=offscreen "$program"
status=$?
# Both sides of the race must be in the report: the slot and the thread.
if [ "$status" -eq 86 ] && grep -q 'data race' "$dir"/report.* 2>/dev/null &&
  grep -q 'Bump .*tsancanary\.cpp' "$dir"/report.* 2>/dev/null &&
  grep -q 'RunAlongside .*tsancanary\.cpp' "$dir"/report.* 2>/dev/null; then
  echo "tsancanary: the race between the slot and the thread was reported"
  exit 0
fi
echo "tsancanary: the race between the slot and the thread was NOT reported (exit $status):" \
  "the suppressions in $suppressions hide races of our own"
for f in "$dir"/report.*; do
  [ -e "$f" ] && sed 's/WARNING: ThreadSanitizer/(report)/' "$f"
done
exit 1
