#!/usr/bin/env bash
# Builds the tree with sanitizers into a folder of its own and runs the tests
# there. Not part of scripts/test.sh: each kind is a full build of its own.
#
#   scripts/sanitize.sh asan   AddressSanitizer with LeakSanitizer and UBSan,
#                              in build-asan/, the whole suite
#   scripts/sanitize.sh tsan   ThreadSanitizer, in build-tsan/, every test
#                              (most start threads; the rest cost little)
#
# Extra arguments go to ctest (-R NAME to run some tests). ORVANE_JOBS limits
# the parallel jobs of the build and the tests. Reports that lie wholly inside
# Qt or the system are suppressed by cmake/sanitizers/*.supp, each entry with
# its reason; a report with a project frame fails the test that caused it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
case "$kind" in
  asan) sanitize=address,undefined ;;
  tsan) sanitize=thread ;;
  *) echo "usage: $0 asan|tsan [ctest arguments]" >&2; exit 2 ;;
esac
shift
build="$here/build-$kind"
jobs=${ORVANE_JOBS:-$(nproc)}
supp="$here/cmake/sanitizers"

bash "$here/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_SANITIZE="$sanitize" -DORVANE_BUILD_BENCHMARKS=OFF
fi
start=$(date +%s)
cmake --build "$build" --parallel "$jobs"
echo "sanitize $kind: build took $(( $(date +%s) - start )) s"

# A sanitizer report ends the process with a status of its own, so a test
# that reports fails even when its own checks passed.
# Qt has no frame pointers: a full unwind shows the Qt frames the
# suppressions name.
export ASAN_OPTIONS="suppressions=$supp/asan.supp:detect_leaks=1:fast_unwind_on_malloc=0:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1:exitcode=87"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:exitcode=88:second_deadlock_stack=1:history_size=4"

cd "$build"
status=0
ctest --output-on-failure --parallel "$jobs" --timeout 1800 "$@" || status=$?
if [ "$status" -eq 0 ]; then
  echo "sanitize $kind: clean"
else
  echo "sanitize $kind: FAILED (see the reports above)"
fi
exit "$status"
