#!/bin/sh
# The looks panel in the desktop program under Xvfb: a new look's delay, the frames' spacing, the
# program's CPU with the panel closed and open, and a click's way to the page (see panel-host.mjs).
#   bench/panel-host.sh [BUILD_DIR] [seconds]      (BUILD_DIR defaults to build/host; 20 s)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/host}
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target probe -j4
run="$PWD/build/bench-panel-run"
rm -rf "$run"
mkdir -p "$run"
# Every process of the run carries its mark; only those are stopped (see host/tests/stop-run.sh).
cleanup() { host/tests/stop-run.sh "$run"; }
trap cleanup EXIT INT TERM
MIRELO_E2E_RUN="$run" dbus-run-session -- node bench/panel-host.mjs "$build" "${2:-20}" "$run" 2> "$run.stderr.log"
