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

echo; echo "all tests passed in $(( $(date +%s) - start )) s"
