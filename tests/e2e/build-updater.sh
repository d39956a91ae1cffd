#!/usr/bin/env bash
# Builds one scenario updater the way a publisher does, with qpk build and
# nothing else: build-updater.sh QPK STUB SOURCE_DIR WORK_DIR OUT.exe [OPTION...]
# The sources are UTF-8 with LF; the members the updater reads (*.INI at the
# top) become Shift-JIS with CR LF, as a publisher writes them; folders (the
# entries' own folders) are copied as they are.  Every member gets the
# same fixed time stamp (--time), so the scenarios can state the times they
# expect.  qpk runs with an empty environment and a PATH that holds nothing:
# no compiler, linker or resource compiler can take part.
set -euo pipefail
qpk=$1 stub=$2 src=$3 work=$4 out=$5
shift 5
member_time='2020-01-02T03:04:05Z'
rm -rf "$work/members" && mkdir -p "$work/members" "$work/empty-path"
for f in "$src"/*; do
  name=$(basename "$f")
  case $name in
    *.INI) sed 's/$/\r/' "$f" | iconv -f UTF-8 -t CP932 >"$work/members/$name" ;;
    *) cp -R "$f" "$work/members/$name" ;;
  esac
done
env -i PATH="$work/empty-path" "$qpk" build --quiet --stub "$stub" --time "$member_time" \
  "$@" -o "$out" "$work/members"
