#!/bin/sh
# Builds CheckNeon.cpp with the span renderers for aarch64 and runs it: the NEON renderers
# against the scalar ones on random data, every pixel size and filter. On an x86-64 machine
# it cross-compiles and runs under the user-mode emulator; on an aarch64 machine it builds
# and runs natively. It installs nothing.
#
#   bench/panorama/check-neon.sh [OUT_DIR]      (OUT_DIR defaults to build/check-neon)
#
# Cross tools on Debian or Ubuntu: apt-get install g++-aarch64-linux-gnu qemu-user
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/check-neon}
src=$root/src/panorama

if [ "$(uname -m)" = aarch64 ]; then
    cxx=${CXX:-g++}
    run=""
else
    cxx=${CXX:-aarch64-linux-gnu-g++}
    run="qemu-aarch64 -L /usr/aarch64-linux-gnu"
    missing=""
    command -v "$cxx" > /dev/null || missing="$missing g++-aarch64-linux-gnu"
    command -v qemu-aarch64 > /dev/null || missing="$missing qemu-user"
    if [ -n "$missing" ]; then
        echo "check-neon.sh: missing cross tools; install them with:" >&2
        echo "    apt-get install$missing" >&2
        exit 2
    fi
fi

mkdir -p "$out"
"$cxx" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I"$src" \
    "$src/SpanRenderers.cpp" "$src/SpanRenderersNeon.cpp" "$src/SpanRenderersSse2.cpp" \
    "$src/SpanRenderersAvx2.cpp" "$src/PanoPixels.cpp" "$root/bench/panorama/CheckNeon.cpp" \
    -o "$out/check-neon"
$run "$out/check-neon"
