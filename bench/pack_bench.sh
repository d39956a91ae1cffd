#!/usr/bin/env bash
# qpk pack's wall time and peak resident memory, for make bench: levels 1
# and 9 with all threads for inputs of each size in BENCH_PACK_SIZES (MB,
# default "100 300 1000"), and with one thread for the largest.  An input is
# the corpus read as one stream, repeated to length, made here and removed
# afterwards (the repeats lie far beyond the format's 8 KiB window, so they
# compress as the corpus does).  Prints figure lines
# "key<TAB>value<TAB>unit<TAB>text", and whether one thread and all wrote
# the same archive.
#
#   bench/pack_bench.sh QPK CORPUS_DIR WORK_DIR
set -euo pipefail
qpk=${1:?usage: pack_bench.sh QPK CORPUS_DIR WORK_DIR}
corpus=${2:?}
work=${3:?}
sizes=${BENCH_PACK_SIZES:-100 300 1000}
largest=${sizes##* }
cores=$(nproc)

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
find "$corpus" -type f ! -name '.complete' | sort | xargs -d '\n' cat >"$work/stream"

figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4"; }
figure pack_threads_all "$cores" threads "threads of the all-threads rows (qpk pack's default: one per core)"

# pack LEVEL THREADS MB: one run, its two figures.
pack() {
  local level=$1 threads=$2 mb=$3 name
  if [ "$threads" = 1 ]; then name="pack_l${level}_t1_${mb}mb"; else name="pack_l${level}_all_${mb}mb"; fi
  echo "bench: qpk pack -$level -j $threads of $mb MB" >&2
  /usr/bin/time -f '%e %M' -o "$work/time.txt" \
    "$qpk" pack "-$level" -j "$threads" --quiet -o "$work/out-$threads.qpk" "$work/INPUT.BIN"
  read -r seconds rss_kib <"$work/time.txt"
  local what="qpk pack -$level, $mb MB input, $threads thread(s)"
  figure "${name}_seconds" "$seconds" s "$what: wall time"
  figure "${name}_peak_rss" $((rss_kib * 1024)) bytes "$what: peak resident memory"
  figure "${name}_archive_size" "$(stat -c %s "$work/out-$threads.qpk")" bytes "$what: archive size"
}

for mb in $sizes; do
  bytes=$((mb * 1000000))
  : >"$work/INPUT.BIN"
  while [ "$(stat -c %s "$work/INPUT.BIN")" -lt "$bytes" ]; do cat "$work/stream" >>"$work/INPUT.BIN"; done
  truncate -s "$bytes" "$work/INPUT.BIN"
  for level in 1 9; do
    pack "$level" "$cores" "$mb"
    if [ "$mb" = "$largest" ] && [ "$cores" != 1 ]; then
      pack "$level" 1 "$mb"
      same=0
      cmp -s "$work/out-1.qpk" "$work/out-$cores.qpk" && same=1
      figure "pack_l${level}_threads_same_bytes" "$same" flag "qpk pack -$level, $mb MB: 1 when one thread and all wrote the same archive"
    fi
    rm -f "$work"/out-*.qpk
  done
done
