#!/bin/sh
# The desktop host at rest under Xvfb: CPU and memory of every process of the program against a
# page that only clears its canvas, and the relay's pass latency (see host-idle.mjs).
#   bench/host-idle.sh [BUILD_DIR] [seconds]      (BUILD_DIR defaults to build/host)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/host}
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target probe blank -j4
run="$PWD/build/bench-host-run"
rm -rf "$run"
# Every process of the run carries its mark; only those are stopped (see host/tests/stop-run.sh).
cleanup() { host/tests/stop-run.sh "$run"; }
trap cleanup EXIT INT TERM
MIRELO_E2E_RUN="$run" dbus-run-session -- node bench/host-idle.mjs "$build" "${2:-60}" 2> "$run.stderr.log"
