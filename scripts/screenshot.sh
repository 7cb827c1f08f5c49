#!/usr/bin/env bash
# Saves a picture of each page of the main window (build/screenshots/md.png, update.png,
# about.png), drawn under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

BUILD=build/release
SHOTS=build/screenshots

ensure_packages
echo "== Configuring $BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
echo "== Building the page picture tool"
cmake --build "$BUILD" -j"$(nproc)" --target page_shots
mkdir -p "$SHOTS"
echo "== Drawing each page under Xvfb into $SHOTS"
xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/tests/ui/page_shots" "$SHOTS"
