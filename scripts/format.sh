#!/bin/sh
# Lays out the C++ with clang-format (.clang-format) and applies ESLint's own fixes to the
# JavaScript (eslint.config.js); what ESLint cannot fix it prints, and the script then fails.
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; fails on any layout difference or lint finding
set -eu
cd "$(dirname "$0")/.."

# Tracked files and new ones not yet added, never what .gitignore leaves out (build/, node_modules/).
cxx=$(git ls-files --cached --others --exclude-standard -- \
  'host/*.cpp' 'host/*.hpp' 'host/*.h' 'bench/*.cpp' 'bench/*.hpp' | sort -u)

case "${1:-}" in
  --check)
    # One process for all files; it prints each difference and exits non-zero on any.
    echo "$cxx" | xargs clang-format --dry-run --Werror
    npx --no-install eslint --max-warnings 0 .
    ;;
  "")
    echo "$cxx" | xargs clang-format -i
    npx --no-install eslint --fix .
    ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
