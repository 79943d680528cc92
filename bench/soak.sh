#!/bin/sh
# The program as shipped, for a long while under Xvfb with software GL, the pointer moving and
# the menu used every few seconds: web-process crashes and memory growth (see soak.mjs).
#   bench/soak.sh [BUILD_DIR] [minutes]      (BUILD_DIR defaults to build/host; 30 minutes)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/host}
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target mirelo -j4
run=build/soak-run
rm -rf "$run"
mkdir -p "$run"
cleanup() {
  if [ -f "$run/pids" ]; then
    while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done < "$run/pids"
  fi
}
trap cleanup EXIT INT TERM
dbus-run-session -- node bench/soak.mjs "$build" "${2:-30}" "$run" 2> "$run/stderr.log"
