#!/bin/sh
# Runs 미렐로 on the desktop (needs an X11 session; on Wayland it runs through XWayland).
#   scripts/run.sh                  build and start the desktop program
#   scripts/run.sh browser [port]   serve the page to a browser instead (default port 5190)
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = browser ]; then
  shift
  command -v node >/dev/null || scripts/deps.sh
  exec node web/serve.mjs "$@"
fi
scripts/deps.sh
# A tree of its own without the tests, so running the program needs no test framework.
cmake -S host -B build/app -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/app --target mirelo -j"$(nproc)"
if [ -z "${DISPLAY:-}" ]; then
  echo "mirelo needs an X11 display (DISPLAY is unset); try: scripts/run.sh browser" >&2
  exit 1
fi
exec build/app/src/mirelo
