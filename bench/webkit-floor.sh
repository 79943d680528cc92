#!/bin/sh
# The memory floor of a WebKitGTK window on this machine: an empty transparent page in a window
# over a 1280x800 screen under Xvfb with a compositor, as the program runs (software GL). Prints
# the proportional memory (PSS) of its three processes after 12 s, against which the program's
# own figure (bench/host-idle.sh) can be read.
#   bench/webkit-floor.sh
set -eu
cd "$(dirname "$0")/.."
out=build/bench-webkit-floor
mkdir -p "$out"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -o "$out/floor" bench/webkit-floor/floor.cpp $(pkg-config --cflags --libs webkit2gtk-4.1)
display=:$((200 + $$ % 300))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp +extension COMPOSITE >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT INT TERM
sleep 1
DISPLAY=$display xcompmgr >/dev/null 2>&1 &
compositor=$!
DISPLAY=$display NO_AT_BRIDGE=1 dbus-run-session -- "$out/floor" >/dev/null 2>&1 &
sleep 12
total=0
for pid in $(pgrep -f "^$out/floor") $(pgrep -P "$(pgrep -f "^$out/floor" | head -1)"); do
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")
  echo "$(cat "/proc/$pid/comm") $((pss / 1024)) MiB"
  total=$((total + pss))
done
echo "all: $((total / 1024)) MiB PSS"
pkill -f "^$out/floor" || true
kill $compositor 2>/dev/null || true
