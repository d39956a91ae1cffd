#!/usr/bin/env bash
# make-versions.sh OLD NEW: the example game twice, for the publisher's
# walk-through (README.md): OLD is version 1.00 as its installer left it
# (SETUP.INI and install/files), NEW the developer's build of 1.01 (OLD's
# files with update/'s GAME.DAT, SCRIPT.DAT and README.TXT over them).
# The times are fixed, so that every run of the walk-through prints the
# same: qpk diff gives each changed file NEW's time.
set -euo pipefail
examples=$(cd "$(dirname "$0")" && pwd)
old=$1 new=$2
mkdir -p "$old" "$new"
cp "$examples/install/SETUP.INI" "$examples/install/files"/* "$old/"
touch -d '2020-01-01 00:00 UTC' "$old"/*
cp -p "$old"/* "$new/"
cp "$examples/update"/{GAME.DAT,SCRIPT.DAT,README.TXT} "$new/"
touch -d '2021-04-01 12:00 UTC' "$new"/{GAME.DAT,SCRIPT.DAT,README.TXT}
