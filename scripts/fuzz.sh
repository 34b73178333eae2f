#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer with AddressSanitizer and UBSan.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options]
#   scripts/fuzz.sh --list
#
# Builds (with clang) into build-fuzz/ only what the target needs. The run
# starts from the target's seeds and dictionary in the tree; what it learns
# goes to build-fuzz/corpus/TARGET, and an input that fails is written to
# build-fuzz/crashes/TARGET/. Copy such an input into the target's corpus
# folder once the fault is mended: the test run replays it from then on.
# clang comes from scripts/install-deps.sh; ORVANE_JOBS limits the build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-fuzz"
jobs=${ORVANE_JOBS:-$(nproc)}

bash "$here/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_FUZZ=ON -DORVANE_SANITIZE=address,undefined \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCHMARKS=OFF
fi

if [ "${1:-}" = "--list" ]; then
  ls "$build/fuzz-targets" | sed 's/\.env$//'
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options] | --list" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -f "$build/fuzz-targets/$target.env" ]; then
  echo "no fuzz target $target; $0 --list shows them" >&2
  exit 2
fi
cmake --build "$build" --parallel "$jobs" --target "$target"

program= corpus= dict=
# shellcheck disable=SC1090
. "$build/fuzz-targets/$target.env"
work="$build/corpus/$target"
crashes="$build/crashes/$target"
mkdir -p "$work" "$crashes"
IFS=';' read -r -a seeds <<< "$corpus"
options=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 -timeout=30
         -artifact_prefix="$crashes/" -close_fd_mask=3)
[ -n "$dict" ] && options+=(-dict="$dict")

# Qt has no frame pointers: leaks inside it are told apart by a full unwind.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$here/cmake/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# The first folder collects new inputs; the seeds in the tree are only read.
exec "$program" "${options[@]}" "$@" "$work" "${seeds[@]}"
