#!/bin/sh
# Installs what the build and the tests need on Debian 12, skipping what is already there,
# so a second run costs a few seconds.
set -eu
cd "$(dirname "$0")/.."

PKGS="
build-essential cmake pkg-config clang-format
libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
libbrotli-dev brotli nlohmann-json3-dev libssl-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
chromium fonts-noto-cjk fonts-noto-color-emoji
xvfb xauth openbox trayer xcompmgr xfce4-panel xfconf libglib2.0-bin dbus dbus-x11 xdotool x11-utils x11-xserver-utils imagemagick
dpkg-dev mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 fonts-wine
"

missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# Node.js may come from elsewhere than Debian (its own npm included); only install it when absent.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  echo "installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

# Brotli for the Windows build: MinGW-w64 has no package of it, so the cross build compiles the
# decoder from Debian's source package, fetched once into build/deps. Source lists are added for
# the Debian archive when the machine has none.
if ! ls -d build/deps/brotli-*/c/dec >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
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
