#!/usr/bin/env bash
# Builds the program in build/release and starts it. Runs as a normal user; only installing
# missing packages asks for root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

BUILD=build/release

build_program() {
    echo "== Configuring $BUILD"
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
    echo "== Building $BUILD"
    cmake --build "$BUILD" -j"$(nproc)"
}

# Without a dumper plugged in, a simulated one with a demo cartridge stands in.
SIM_MOUNT=""
SIM_PID=""

# True when a removable drive holding P-DRIVER.DMP, that is a dumper, is mounted.
dumper_plugged_in() {
    local mount_points mount_point
    if [ -x "$BUILD/platform/zu-drives" ]; then
        mount_points=$("$BUILD/platform/zu-drives" --list-drives | awk '$2 == "removable"' | cut -c40-)
    else
        mount_points=$(findmnt -rn -o TARGET)
    fi
    while IFS= read -r mount_point; do
        if [ -n "$mount_point" ] && [ -e "$mount_point/P-DRIVER.DMP" ]; then
            echo "== Dumper found at $mount_point"
            return 0
        fi
    done <<< "$mount_points"
    return 1
}

# A user other than root mounts FUSE filesystems through fusermount3, and needs /dev/fuse.
fuse_usable() {
    if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
        echo "== No simulated dumper: $(id -un) may not open /dev/fuse (see \"As a normal user\" in README.md)"
        return 1
    fi
    if [ "$(id -u)" -ne 0 ] && ! command -v fusermount3 >/dev/null; then
        echo "== No simulated dumper: fusermount3 is missing (Debian package fuse3)"
        return 1
    fi
}

start_simulator() {
    fuse_usable || return 0
    SIM_MOUNT=$(mktemp -d /tmp/zu-dumper-sim.XXXXXX)
    local cart="$SIM_MOUNT.md"
    echo "== No dumper found: making a demo cartridge $cart (40 Mbit, Super Street Fighter II's key)"
    "$BUILD/sim/make-demo-cart" --mbit 40 --key 9EFC4EA0 "$cart"
    echo "== Starting the dumper simulator on $SIM_MOUNT (with a 32 KiB save)"
    trap stop_simulator EXIT
    trap 'exit 130' INT TERM
    "$BUILD/sim/dumper-sim" --rom "$cart" --save-size 32K "$SIM_MOUNT" &
    SIM_PID=$!
    for _ in $(seq 50); do
        [ -e "$SIM_MOUNT/P-DRIVER.DMP" ] && return 0
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "== The dumper simulator did not start"
    return 1
}

stop_simulator() {
    [ -n "$SIM_PID" ] || return 0
    echo "== Stopping the dumper simulator (unmounting $SIM_MOUNT)"
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    rmdir "$SIM_MOUNT" 2>/dev/null || true
    rm -f "$SIM_MOUNT.md"
    SIM_PID=""
}

start_program() {
    echo "== Starting $BUILD/app/zu-dezedu"
    "$BUILD/app/zu-dezedu" "$@"
}

ensure_packages
build_program
dumper_plugged_in || start_simulator
start_program "$@"
