#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan on everything) and runs each one
# over its seed corpus in fuzz/corpus/<target>. New inputs go to a scratch folder, never
# into the tree; a crash leaves its input in the build folder and fails the script.
#
#   scripts/fuzz.sh                 # every target for a short, fixed number of runs
#   scripts/fuzz.sh --seconds 600   # every target for 600 seconds each
#   scripts/fuzz.sh --seconds 3600 url_fuzz   # one target, one hour
#
# Without clang the script says so and succeeds, so the test command still runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}
runs=${VANTREL_FUZZ_RUNS:-4000}
seconds=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(url_fuzz host_list_fuzz inspection_fuzz dispatch_fuzz)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is not installed: fuzz targets skipped."
  exit 0
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DVANTREL_BUILD_FUZZ=ON -DVANTREL_BUILD_APP=OFF -DVANTREL_BUILD_TESTS=OFF \
  -DVANTREL_BUILD_BENCH=OFF -DVANTREL_BUILD_WEB=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  limit=(-runs="$runs")
  [ -n "$seconds" ] && limit=(-max_total_time="$seconds")
  # Inputs up to 4 KiB; the scratch folder first, so that new inputs land there.
  if (cd "$build" && "$build/fuzz/$t" "${limit[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$scratch/$t" "$root/fuzz/corpus/$t" >"$scratch/$t.log" 2>&1); then
    stats=$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/$t.log" |
            awk '{printf "%s %s  ", $1, $2}')
    echo "$t: ok  $stats"
  else
    echo "$t: FAILED (log below; the crashing input is in $build)"
    tail -n 60 "$scratch/$t.log"
    status=1
  fi
done
exit $status
