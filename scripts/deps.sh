#!/bin/sh
# Installs what is missing on Debian 12, skipping what is already there, so a second run costs a
# few seconds. One set at a time:
#   scripts/deps.sh run       building and running the Linux program: the compiler, CMake and the
#                             development packages of GTK 3, WebKitGTK 4.1, Ayatana AppIndicator,
#                             Brotli, nlohmann-json and OpenSSL (and a Korean font where the
#                             machine has none, for the menu)
#   scripts/deps.sh browser   serving the page to a browser: Node.js
#   scripts/deps.sh [test]    everything the tests and the Windows build need besides: the test
#                             frameworks, Chromium, the X desktop of the end-to-end tests,
#                             MinGW-w64 and wine, the npm packages, Brotli's source package and
#                             the WebView2 SDK (restored with the .NET SDK, which must be there)
set -eu
cd "$(dirname "$0")/.."
set_name=${1:-test}

RUN_PKGS="
build-essential cmake pkg-config
libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
libbrotli-dev nlohmann-json3-dev libssl-dev
"
TEST_PKGS="
$RUN_PKGS
clang-format brotli
libgtest-dev libgmock-dev googletest libbenchmark-dev
chromium fonts-noto-cjk fonts-noto-color-emoji
xvfb xauth openbox trayer xcompmgr xfce4-panel xfconf libglib2.0-bin dbus dbus-x11 xdotool x11-utils x11-xserver-utils imagemagick
dpkg-dev mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 fonts-wine
"

case $set_name in
  run) PKGS=$RUN_PKGS ;;
  browser) PKGS="" ;;
  test) PKGS=$TEST_PKGS ;;
  *)
    echo "usage: scripts/deps.sh [run|browser|test]" >&2
    exit 2
    ;;
esac

missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# The menu's labels are Korean: a desktop without a font for them gets one.
if [ "$set_name" = run ] && ! fc-list :lang=ko family 2>/dev/null | grep -q .; then
  missing="$missing fonts-noto-cjk"
fi
# Node.js may come from elsewhere than Debian (its own npm included); only install it when absent.
if [ "$set_name" != run ]; then
  command -v node >/dev/null 2>&1 || missing="$missing nodejs"
  if [ "$set_name" = test ]; then command -v npm >/dev/null 2>&1 || missing="$missing npm"; fi
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ -n "$missing" ]; then
  echo "installing:$missing"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi
[ "$set_name" = test ] || exit 0

# Brotli for the Windows build: MinGW-w64 has no package of it, so the cross build compiles the
# decoder from Debian's source package, fetched once into build/deps. Source lists are added for
# the Debian archive when the machine has none.
if ! ls -d build/deps/brotli-*/c/dec >/dev/null 2>&1; then
  mkdir -p build/deps
  if ! (cd build/deps && apt-get source -q brotli >/dev/null 2>&1); then
    src=/etc/apt/sources.list.d/debian-src.sources
    # The first stanza of the system's Debian list (the main archive), as a source list.
    sed -n '1,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
      $SUDO tee "$src" >/dev/null
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
    (cd build/deps && apt-get source -q brotli)
  fi
fi

# npm ci only when the lock file changed since the last install.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-stamp; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-stamp
fi

# The art tool keeps its own dependencies (the painting library), for the check that the
# committed part images are what it paints.
if [ ! -f tools/art/node_modules/.package-lock.json ] || ! cmp -s tools/art/package-lock.json tools/art/node_modules/.lock-stamp; then
  (cd tools/art && npm ci --no-audit --no-fund)
  cp tools/art/package-lock.json tools/art/node_modules/.lock-stamp
fi

# The WebView2 SDK for the Windows build, from NuGet through the .NET SDK's client.
scripts/webview2-sdk.sh
