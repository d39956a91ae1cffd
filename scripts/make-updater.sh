#!/usr/bin/env bash
# make updater UPDATE=DIR_OR_ARCHIVE OUT=FILE.exe: qpk build with this
# tree's own qpk and stub (both built here first when missing or stale).
# A publisher runs the same command with the files from make dist:
#   qpk build -o OUT.exe DIR_OR_ARCHIVE
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 DIR_OR_ARCHIVE OUT.exe [qpk build option...]" >&2
  exit 2
fi
update=$1 out=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
native=${NATIVE_BUILD:-$root/build/native}
win32=${WIN32_BUILD:-$root/build/win32}

cmake --preset native -B "$native" >/dev/null
cmake --build "$native" --target qpk -j 2 >/dev/null
cmake --preset win32 -B "$win32" >/dev/null
cmake --build "$win32" --target updater -j 2 >/dev/null
mkdir -p "$(dirname "$out")"
exec "$native/qpk" build --stub "$win32/updater-stub.exe" "$@" -o "$out" "$update"
