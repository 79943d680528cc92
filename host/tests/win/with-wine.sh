#!/bin/sh
# Runs a command with a fresh wine prefix of its own, deleted afterwards:
#   host/tests/win/with-wine.sh NAME COMMAND [ARGS...]
# The prefix is build/wine-NAME. Its server is started persistent and the prefix booted first,
# each with its output thrown away: the system processes that wine starts once (services,
# explorer) then hold no test's output pipe open, which would keep a test runner that reads to
# the end of its children's output (ctest) waiting after every test.
set -eu
name=$1
shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
WINEPREFIX="$root/build/wine-$name"
WINEDEBUG=-all
# Nothing to download (the Mono and Gecko prompts), and no desktop integration written to $HOME.
WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT INT TERM
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
"$@"
