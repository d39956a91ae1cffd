#!/usr/bin/env bash
# qpk pack's wall time, CPU time and peak resident memory, for make bench.
# Level 1 packs inputs of each size in BENCH_PACK_SIZES (MB, default
# "100 300 1000"), level 9 those in BENCH_PACK_BEST_SIZES (default
# "100 1000": about two minutes at 10 MB/s a thread), each with all threads
# and, for the largest size, with one thread as well.  A largest size
# other than 1000 MB also has its time scaled to 1000 MB (time grows
# linearly with the input: blocks are independent).  An input is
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
fast_sizes=${BENCH_PACK_SIZES:-100 300 1000}
best_sizes=${BENCH_PACK_BEST_SIZES:-100 1000}
cores=$(nproc)

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
find "$corpus" -type f ! -name '.complete' | sort | xargs -d '\n' cat >"$work/stream"

figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4"; }
figure pack_threads_all "$cores" threads "threads of the all-threads rows (qpk pack's default: one per core)"

# input MB: the input file of that size.
input() {
  local bytes=$(($1 * 1000000))
  : >"$work/INPUT.BIN"
  while [ "$(stat -c %s "$work/INPUT.BIN")" -lt "$bytes" ]; do cat "$work/stream" >>"$work/INPUT.BIN"; done
  truncate -s "$bytes" "$work/INPUT.BIN"
}

# pack LEVEL THREADS MB: one run and its figures; the archive is kept as
# out-THREADS.qpk.
pack() {
  local level=$1 threads=$2 mb=$3 name
  if [ "$threads" = 1 ]; then name="pack_l${level}_t1_${mb}mb"; else name="pack_l${level}_all_${mb}mb"; fi
  echo "bench: qpk pack -$level -j $threads of $mb MB" >&2
  /usr/bin/time -f '%e %U %M' -o "$work/time.txt" \
    "$qpk" pack "-$level" -j "$threads" --quiet -o "$work/out-$threads.qpk" "$work/INPUT.BIN"
  read -r seconds cpu rss_kib <"$work/time.txt"
  local what="qpk pack -$level, $mb MB input, $threads thread(s)"
  figure "${name}_seconds" "$seconds" s "$what: wall time"
  figure "${name}_cpu_seconds" "$cpu" s "$what: CPU time in user mode"
  figure "${name}_peak_rss" $((rss_kib * 1024)) bytes "$what: peak resident memory"
  figure "${name}_archive_size" "$(stat -c %s "$work/out-$threads.qpk")" bytes "$what: archive size"
  last_seconds=$seconds
}

# scale SECONDS MB: the time for 1000 MB at the same rate.
scale() { awk -v s="$1" -v mb="$2" 'BEGIN { printf "%.2f", s * 1000 / mb }'; }

# level LEVEL SIZES...: the level's runs, one thread against all at the end.
level() {
  local level=$1 largest=${*: -1} mb
  shift
  for mb in "$@"; do
    input "$mb"
    pack "$level" "$cores" "$mb"
    if [ "$mb" = "$largest" ] && [ "$cores" != 1 ]; then
      local all_seconds=$last_seconds same=0
      pack "$level" 1 "$mb"
      cmp -s "$work/out-1.qpk" "$work/out-$cores.qpk" && same=1
      figure "pack_l${level}_threads_same_bytes" "$same" flag "qpk pack -$level, $mb MB: 1 when one thread and all wrote the same archive"
      if [ "$mb" != 1000 ]; then
        figure "pack_l${level}_all_1000mb_scaled_seconds" "$(scale "$all_seconds" "$mb")" s \
          "qpk pack -$level, all threads: the $mb MB wall time scaled to 1000 MB"
        figure "pack_l${level}_t1_1000mb_scaled_seconds" "$(scale "$last_seconds" "$mb")" s \
          "qpk pack -$level, one thread: the $mb MB wall time scaled to 1000 MB"
      fi
    fi
    rm -f "$work"/out-*.qpk
  done
}

# shellcheck disable=SC2086
level 1 $fast_sizes
# shellcheck disable=SC2086
level 9 $best_sizes
