#!/usr/bin/env bash
# Builds the program in build/release and makes its Debian package with CPack, in
# build/release/package/ (install it with: sudo apt install ./build/release/package/<file>.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

BUILD=build/release

ensure_packages
echo "== Configuring $BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
echo "== Building $BUILD"
cmake --build "$BUILD" -j"$(nproc)"
echo "== Making the Debian package"
cpack --config "$BUILD/CPackConfig.cmake"
