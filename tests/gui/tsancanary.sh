#!/bin/sh
# Runs the canary (tsancanary.cpp) under ThreadSanitizer with the project's
# suppressions and passes only when both its races are reported, each with
# the slot and the thread.
# The report goes to a folder of its own, so that the sanitizer runs of
# test.sh do not count this intended one as a finding.
# usage: tsancanary.sh PROGRAM SUPPRESSIONS
program=$1
suppressions=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
TSAN_OPTIONS="halt_on_error=0:exitcode=86:suppressions=$suppressions:log_path=$dir/report" \
  QT_QPA_PLATFORM=offscreen "$program"
status=$?
# Whether one report has the slot $1 on one side and the thread on the other.
reported() {
  cat "$dir"/report.* 2>/dev/null | awk -v slot="$1" '
    /^==================$/ { if (s && t) found = 1; s = t = 0; next }
    $1 == "#0" && $2 == slot && /tsancanary\.cpp/ { s = 1 }
    /RunAlongside .*tsancanary\.cpp/ { t = 1 }
    END { if (s && t) found = 1; exit !found }'
}
if [ "$status" -eq 86 ] && reported Bump && reported BumpQueued; then
  echo "tsancanary: both races between a slot and the thread were reported"
  exit 0
fi
echo "tsancanary: a race between a slot and the thread was NOT reported (exit $status):" \
  "the suppressions in $suppressions hide races of our own"
for f in "$dir"/report.*; do
  [ -e "$f" ] && sed 's/WARNING: ThreadSanitizer/(report)/' "$f"
done
exit 1
