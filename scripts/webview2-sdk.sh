#!/bin/sh
# Restores the WebView2 SDK (NuGet package Microsoft.Web.WebView2, one pinned version) into
# build/webview2-sdk/ with the .NET SDK's own client, through a restore-only project; the package
# is never committed. A second run with the same version does nothing.
#
#   build/webview2-sdk/include/     WebView2.h and its companions, plus eventtoken-shim/ (see below)
#   build/webview2-sdk/x64/         WebView2Loader.dll and its import library
#   build/webview2-sdk/LICENSE.txt  the package's licence, shipped beside the loader DLL
set -eu
cd "$(dirname "$0")/.."

VERSION=1.0.3719.77
OUT=build/webview2-sdk
[ -f "$OUT/.version" ] && [ "$(cat "$OUT/.version")" = "$VERSION" ] && exit 0

command -v dotnet >/dev/null 2>&1 || { echo "webview2-sdk: the .NET SDK (dotnet) is needed to restore the WebView2 SDK" >&2; exit 1; }

WORK=build/webview2-sdk.restore
rm -rf "$WORK" "$OUT"
mkdir -p "$WORK"
cat > "$WORK/restore.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
    <RestorePackagesPath>packages</RestorePackagesPath>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Microsoft.Web.WebView2" Version="[$VERSION]" />
  </ItemGroup>
</Project>
PROJ
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  dotnet restore "$WORK/restore.csproj" --verbosity quiet

PKG="$WORK/packages/microsoft.web.webview2/$VERSION"
mkdir -p "$OUT/include/eventtoken-shim" "$OUT/x64"
cp "$PKG/build/native/include/"*.h "$OUT/include/"
cp "$PKG/build/native/x64/WebView2Loader.dll" "$PKG/build/native/x64/WebView2Loader.dll.lib" "$OUT/x64/"
cp "$PKG/LICENSE.txt" "$OUT/LICENSE.txt"
# WebView2.h includes "EventToken.h"; MinGW-w64 spells the same header in lower case.
echo '#include <eventtoken.h>' > "$OUT/include/eventtoken-shim/EventToken.h"
echo "$VERSION" > "$OUT/.version"
rm -rf "$WORK"
