#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# host (x86-64, all tests), aarch64 (cross build, tests under qemu), and the
# unit tests under the address/undefined and thread sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
# A machine that keeps a compiler cache builds the presets again from it.
if command -v ccache >/dev/null 2>&1 && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
presets=${PRESETS:-host aarch64 asan tsan}
# Every preset is built before any is tested: the host tests check the
# arm64 packages, made from the aarch64 build.
for preset in $presets; do
    echo "=== building $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done
for preset in $presets; do
    echo "=== testing $preset ==="
    ctest --preset "$preset" -j "$jobs" --timeout 600
done
echo "all tests passed: $presets"
