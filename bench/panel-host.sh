#!/bin/sh
# The looks panel in the desktop program under Xvfb: a new look's delay, the frames' spacing, the
# program's CPU with the panel closed and open, and a click's way to the page (see panel-host.mjs).
#   bench/panel-host.sh [BUILD_DIR] [seconds]      (BUILD_DIR defaults to build/host; 20 s)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/host}
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target probe -j4
run=build/bench-panel-run
rm -rf "$run"
mkdir -p "$run"
cleanup() {
  if [ -f "$run/pids" ]; then
    while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done < "$run/pids"
  fi
}
trap cleanup EXIT INT TERM
dbus-run-session -- node bench/panel-host.mjs "$build" "${2:-20}" "$run" 2> "$run.stderr.log"
