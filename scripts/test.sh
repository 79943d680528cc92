#!/bin/sh
# Builds everything and runs every test. Used by CI (.ci/run) and by hand.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)
scripts/deps.sh

stage() { echo; echo "=== $*"; }

stage "page: node tests"
node --test test/node/

stage "page: part images"
node tools/art/check.mjs
node tools/art/same.mjs

stage "page: browser tests (headless Chromium)"
node --test --test-concurrency=2 test/browser/

stage "host: build"
cmake -S host -B build/host -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/host -j"$(nproc)"

stage "host: unit tests"
ctest --test-dir build/host --output-on-failure -j"$(nproc)"

stage "host: end to end under Xvfb"
host/tests/e2e/run.sh build/host

stage "host: Windows build (MinGW-w64)"
MIRELO_PAGEGEN="$PWD/build/host/tools/pagegen" scripts/build-win.sh tests

# The two wine layers run side by side, each in a wine prefix of its own; their reports follow.
# The unit tests get a bare X display of their own: the Win32 half's tests make real windows.
stage "host: Windows unit tests and end to end under wine"
mkdir -p build/win-logs
xvfb-run -a host/tests/win/with-wine.sh unit ctest --test-dir build/win-cross --output-on-failure -j2 --timeout 120 \
  > build/win-logs/unit.log 2>&1 &
unit=$!
e2e_status=0
host/tests/win/run.sh build/win-cross > build/win-logs/e2e.log 2>&1 || e2e_status=$?
unit_status=0
wait "$unit" || unit_status=$?
cat build/win-logs/unit.log build/win-logs/e2e.log
if [ "$unit_status" -ne 0 ] || [ "$e2e_status" -ne 0 ]; then exit 1; fi

echo; echo "all tests passed in $(( $(date +%s) - start )) s"
