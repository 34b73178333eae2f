#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included, not run)
# and runs every test. Exits non-zero when anything fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
start=$(date +%s)
bash "$here/scripts/build.sh"
echo "build took $(( $(date +%s) - start )) s"
cd "$here/build"
ctest --output-on-failure --parallel "${ORVANE_JOBS:-$(nproc)}" --timeout 900
