#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit tests (CTest,
# with a private Secret Service), front-end tests and end-to-end tests of the real
# program, headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTREL_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" "$build"
cd "$root"

step() { printf '\n== %s\n' "$1"; }

step "C++ formatting"
# Every tracked C++ file as .clang-format lays it out; `clang-format -i <file>` fixes one.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
else
  echo "Not a git checkout: formatting not checked."
fi

step "Unit tests"
dbus-run-session -- "$root/scripts/with-keyring.sh" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"

step "Fuzz targets (a short, fixed number of runs each; skipped without clang)"
VANTREL_FUZZ_BUILD_DIR="$build-fuzz" "$root/scripts/fuzz.sh"

has_script() { node -e "process.exit(require('./package.json').scripts?.['$1'] ? 0 : 1)"; }
for s in lint test:web test:browser; do
  if has_script "$s"; then
    step "Front end: $s"
    npm run --silent "$s"
  fi
done

step "End to end"
# Inside a private keyring too, so that the credential-store commands run for real.
VANTREL_BINARY="$build/app/vantrel" dbus-run-session -- "$root/scripts/with-keyring.sh" \
  node --test --test-concurrency=1 tests/e2e/
