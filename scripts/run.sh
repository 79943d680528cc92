#!/bin/sh
# Runs 미렐로: for now the page in a browser, served by the development server.
set -eu
cd "$(dirname "$0")/.."
command -v node >/dev/null || scripts/deps.sh
exec node web/serve.mjs "$@"
