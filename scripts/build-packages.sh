#!/usr/bin/env bash
# build-packages.sh: builds the Debian packages of the three tools from the
# release builds and gathers them in build/packages:
#   quendar-ostrum and quendar-brevane (arm64) from the aarch64 preset,
#   quendar-welbrin (amd64) from the host preset.
# Configures and builds whatever of the two presets is missing or stale.
# The packages' version follows the source (cmake/package-version.sh), so
# each build replaces the packages of the last and what install.yml
# unpacked of them for copying (build/packages/.unpacked).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
out=build/packages
mkdir -p "$out"
rm -f "$out"/quendar-*.deb
rm -rf "$out/.unpacked"
for preset in aarch64 host; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target packages
    cp -f "build/$preset/packages/"*.deb "$out/"
done
for deb in "$out"/*.deb; do
    echo "$deb: $(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')"
done
