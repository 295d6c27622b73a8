#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a fixed time; fails on any finding.
# Usage: fuzz/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The build's own output goes to a file, and is shown when the build fails.
mkdir -p "$build"
buildlog="$build/build.log"
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
if ! { CC=clang CXX=clang++ cmake -S . -B "$build" -DTAVRIK_FUZZ=ON -DTAVRIK_TESTS=OFF \
         -DTAVRIK_BENCH=OFF -DTAVRIK_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"; \
     } >"$buildlog" 2>&1; then
  tail -n 60 "$buildlog" >&2
  echo "fuzz targets: the build failed; the whole output is in $buildlog" >&2
  exit 1
fi

for t in "${targets[@]}"; do
  seeds="fuzz/corpus/${t%_fuzz}"
  work="$build/corpus/${t%_fuzz}"
  log="$build/$t.log"
  mkdir -p "$work" "$build/findings"
  echo "== $t for ${seconds}s (seeds in $seeds)"
  # New inputs go to the work corpus in the build tree; the seeds in the tree stay as they are.
  # A finding stops the run with a non-zero status and leaves its input in findings/.
  # The robot's input describes a whole board: let it be as long as the largest one at once.
  extra=()
  [ "$t" = robot_fuzz ] && extra=(-max_len=1200 -len_control=0)
  status=0
  "$build/fuzz/$t" "${extra[@]}" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$build/findings/$t-" "$work" "$seeds" >"$log" 2>&1 ||
    status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^Done [0-9]+ runs|^stat::number_of_executed_units' \
    "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "$t: finding (exit status $status); its input is in $build/findings/" >&2
    exit 1
  fi
done
