#!/usr/bin/env bash
# The qpk build figures of make bench: time and peak resident memory
# (/usr/bin/time -v) of qpk build for the example update, for a 300 MB
# update folder made from the corpus (at the default level, as a publisher
# builds it), and for the end-to-end archive taken as it is.  Each output is
# read back with qpk list.  Appends figure lines to FIGURES.
#   bench/build_figures.sh QPK STUB CORPUS E2E_ARCHIVE WORK FIGURES
set -euo pipefail
qpk=$1 stub=$2 corpus=$3 e2e_archive=$4 work=$5 figures=$6
root=$(cd "$(dirname "$0")/.." && pwd)
MB=1000000
log() { echo "bench: $*" >&2; }
figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$figures"; }
mkdir -p "$work"

# measure NAME WHAT INPUT: qpk build of INPUT, its figures under NAME.
measure() {
  local name=$1 what=$2 input=$3 out=$work/$1.exe
  rm -f "$out"
  local started ended members rss elapsed
  started=$(date +%s%N)
  /usr/bin/time -v "$qpk" build -q --stub "$stub" -o "$out" "$input" 2>"$work/$name.time" >/dev/null ||
    { cat "$work/$name.time" >&2; log "qpk build of $input failed"; return 1; }
  ended=$(date +%s%N)
  members=$("$qpk" list "$out" | tail -n +2 | wc -l)
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/$name.time")
  elapsed=$(awk -v ns=$((ended - started)) 'BEGIN { printf "%.3f", ns / 1e9 }')
  figure "${name}_seconds" "$elapsed" s "qpk build of $what: wall time"
  figure "${name}_peak_rss" $((rss * 1024)) bytes "qpk build of $what: peak resident memory"
  figure "${name}_updater_size" "$(stat -c %s "$out")" bytes "qpk build of $what: the updater ($members members)"
}

log "qpk build of the example update"
measure build_example "the example update" "$root/examples/update"

# 300 MB: the corpus read as one stream, cut into one member of 100 MB and
# ten of 20 MB (wrapping round at its end); made once and kept.
big=$work/update-300mb
if [ ! -f "$big.complete" ] || [ "$corpus/.complete" -nt "$big.complete" ]; then
  log "making the 300 MB update folder (kept for later runs)"
  rm -rf "$big" "$big.complete"
  mkdir -p "$big"
  find "$corpus" -type f ! -name '.complete' | sort | xargs -d '\n' cat >"$work/stream"
  size=$(stat -c %s "$work/stream")
  offset=0
  script="[SETUP]\r\nCompanyName=BenchCo\r\nGameTitle=Bench\r\nGameClass=BenchWnd\r\nGameDir=BenchGame\r\nUpdaterVersion=3.00\r\n[UPDATE]\r\nRequiredDiskSpace=400000000\r\n"
  for i in $(seq 0 10); do
    name=$(printf 'DATA%02d.BIN' "$i")
    if [ "$i" = 0 ]; then length=$((100 * MB)); else length=$((20 * MB)); fi
    dd if="$work/stream" of="$big/$name" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$length" status=none
    have=$(stat -c %s "$big/$name")
    while [ "$have" -lt "$length" ]; do
      head -c $((length - have)) "$work/stream" >>"$big/$name"
      have=$(stat -c %s "$big/$name")
    done
    offset=$(((offset + length) % size))
    script+="$(printf 'UpdateFile%02d=%s' "$i" "$name")\r\n"
  done
  rm -f "$work/stream"
  printf '%b' "$script" >"$big/UPDATE.INI"
  touch -d '2024-01-01 UTC' "$big"/*
  touch "$big.complete"
fi
log "qpk build of the 300 MB update (default level)"
measure build_300mb "a 300 MB update folder" "$big"

if [ -f "$e2e_archive" ]; then
  log "qpk build of the end-to-end archive, taken as it is"
  measure build_archive "the end-to-end archive as it is" "$e2e_archive"
  figure build_archive_input_size "$(stat -c %s "$e2e_archive")" bytes "the archive it embeds"
fi
