#!/bin/sh
# The program as shipped, for a long while under Xvfb with software GL, the pointer moving and
# the menu used every few seconds: web-process crashes and memory growth (see soak.mjs).
#   bench/soak.sh [BUILD_DIR] [minutes]      (BUILD_DIR defaults to build/host; 30 minutes)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/host}
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target mirelo -j4
run="$PWD/build/soak-run"
rm -rf "$run"
mkdir -p "$run"
# Every process of the run carries its mark; only those are stopped (see host/tests/stop-run.sh).
cleanup() { host/tests/stop-run.sh "$run"; }
trap cleanup EXIT INT TERM
MIRELO_E2E_RUN="$run" dbus-run-session -- node bench/soak.mjs "$build" "${2:-30}" "$run" 2> "$run/stderr.log"
