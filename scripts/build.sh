#!/usr/bin/env bash
# Installs what is missing, then builds the program, its tests and the front end.
#   scripts/build.sh [build-dir]
# VANTREL_BUILD_TARGET=vantrel builds the program alone (scripts/run.sh does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

"$root/scripts/install-deps.sh"

cd "$root"
if [ -f package-lock.json ]; then
  # Reinstall only when the lock file changed since the last install.
  stamp=node_modules/.vantrel-lock.sha256
  sum=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sum" ]; then
    npm ci --no-audit --no-fund --loglevel=error
    echo "$sum" > "$stamp"
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_BUILD_APP=ON -DVANTREL_BUILD_TESTS=ON -DVANTREL_BUILD_BENCH=ON -DVANTREL_BUILD_WEB=ON >/dev/null
cmake --build "$build" -j "$jobs" ${VANTREL_BUILD_TARGET:+--target "$VANTREL_BUILD_TARGET"}
