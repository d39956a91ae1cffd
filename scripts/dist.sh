#!/usr/bin/env bash
# make dist: what a publisher needs, side by side in build/dist/:
#   qpk               the tool for Linux (x86-64)
#   qpk.exe           the same tool for Windows
#   updater-stub.exe  the updater without an update, which both find beside
#                     themselves when they build an updater
# Copy qpk (or qpk.exe) and updater-stub.exe together; nothing else is
# needed, no compiler and no SDK.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${NATIVE_BUILD:-$root/build/native}
win32=${WIN32_BUILD:-$root/build/win32}
dist=${DIST_DIR:-$root/build/dist}
cmake --build "$native" --target qpk -j 2 >/dev/null
cmake --build "$win32" --target qpk updater -j 2 >/dev/null
rm -rf "$dist"
mkdir -p "$dist"
strip -o "$dist/qpk" "$native/qpk"
cp "$win32/qpk.exe" "$win32/updater-stub.exe" "$dist/"
(cd "$dist" && ls -l qpk qpk.exe updater-stub.exe)
