#!/usr/bin/env bash
# qpk diff of two installations of over 10^9 bytes each, against reading
# both trees with cat in the same run, and its peak resident memory
# (/usr/bin/time -v), for make bench.  Prints figure lines
# "key<TAB>value<TAB>unit<TAB>text".
#
# The trees are made once from the corpus and kept (WORK/.complete): OLD
# as a game installs, from a few KB to hundreds of MB a file (scripts,
# bitmaps and sounds of the corpus, 2000 voice files, archives of 20 to
# 400 MB, a movie); NEW the same with what a patch does: most files
# untouched (the largest archives among them, read whole to tell), small
# and large ones changed (at their size and at another), some new, some
# removed; about a tenth of the bytes are written.  Each round reads both trees with cat, then
# diffs them into an empty folder; the figures are each one's fastest of
# BENCH_ROUNDS (default 3), with the page cache warm for both.
#
#   bench/diff_bench.sh QPK CORPUS_DIR WORK_DIR
set -euo pipefail
qpk=${1:?usage: diff_bench.sh QPK CORPUS_DIR WORK_DIR}
corpus=$(realpath "${2:?}")
work=$(realpath -m "${3:?}")
rounds=${BENCH_ROUNDS:-3}
TREES_VERSION=1
MB=1000000
log() { echo "bench: $*" >&2; }
figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4"; }

# cut FILE BYTES OFFSET: BYTES of the corpus stream from OFFSET on, read
# round and round.
cut_stream() {
  local file=$1 want=$2 offset=$(($3 % stream_size))
  mkdir -p "$(dirname "$file")"
  : >"$file"
  while [ "$want" -gt 0 ]; do
    local take=$((stream_size - offset))
    [ "$take" -le "$want" ] || take=$want
    dd if="$work/stream" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$take" \
      status=none >>"$file"
    want=$((want - take))
    offset=0
  done
}
# change FILE AT BYTES: other bytes in place, the size kept.
change() { head -c "$3" /dev/urandom | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

make_trees() {
  rm -rf "$work"
  mkdir -p "$work"
  find "$corpus" -type f ! -name '.complete' | sort | xargs -d '\n' cat >"$work/stream"
  stream_size=$(stat -c %s "$work/stream")
  local old=$work/old new=$work/new
  mkdir -p "$old"
  printf '[SETUP]\r\nCompanyName=BenchCo\r\nGameTitle=Bench\r\nGameDir=BenchGame\r\nGameExe=GAME.EXE\r\nUninstExe=UNINST.EXE\r\nSetupBmp=SETUP.BMP\r\nInstallSelects=0\r\nShortcuts=0\r\n' >"$old/SETUP.INI"
  cut_stream "$old/GAME.EXE" $((5 * MB)) 0
  # The corpus's own files: scripts, bitmaps, sounds, libraries.
  local class f
  for class in "$corpus"/*/; do
    mkdir -p "$old/DATA/$(basename "$class")"
    for f in "$class"*; do cp "$f" "$old/DATA/$(basename "$class")/"; done
  done
  # 2000 voice files of 50 KB.
  mkdir -p "$old/VOICE"
  cut_stream "$work/voices" $((2000 * 50000)) $((7 * MB))
  (cd "$old/VOICE" && split -b 50000 -d -a 4 --additional-suffix=.WAV "$work/voices" V)
  rm -f "$work/voices"
  cut_stream "$old/PAK/DATA1.PAK" $((400 * MB)) $((11 * MB))
  cut_stream "$old/PAK/DATA2.PAK" $((150 * MB)) $((13 * MB))
  cut_stream "$old/SOUND/BGM.PAK" $((200 * MB)) $((17 * MB))
  cut_stream "$old/MOVIE/OP.MPG" $((250 * MB)) $((19 * MB))
  cut_stream "$old/PAK/PATCH.PAK" $((60 * MB)) $((37 * MB))
  cut_stream "$old/SOUND/SE.PAK" $((20 * MB)) $((41 * MB))

  cp -a "$old" "$new"
  # Changed at their size: the end of the sound effects' archive (read to
  # its end to find it), the scripts, thirty voices.
  change "$new/SOUND/SE.PAK" $((20 * MB - 4096)) 4096
  local f
  for f in "$new"/DATA/text/* "$new"/DATA/sjis/* "$new"/VOICE/V00[0-2]?.WAV; do
    change "$f" 100 16
  done
  # Changed at another size: the patch archive grows, the game shrinks.
  cut_stream "$work/more" $((2 * MB)) $((23 * MB))
  cat "$work/more" >>"$new/PAK/PATCH.PAK"
  rm -f "$work/more"
  truncate -s $((4 * MB)) "$new/GAME.EXE"
  # New: an ending movie and fifty voices.
  cut_stream "$new/MOVIE/ED.MPG" $((30 * MB)) $((29 * MB))
  cut_stream "$work/voices" $((50 * 50000)) $((31 * MB))
  (cd "$new/VOICE" && split -b 50000 -d -a 4 --additional-suffix=.WAV "$work/voices" N)
  rm -f "$work/voices" "$work/stream"
  # Removed: ten voices and a bitmap.
  rm -f "$new"/VOICE/V199?.WAV "$new/DATA/bmp/gradient.bmp"
  echo "$TREES_VERSION" >"$work/.complete"
}

if [ ! -f "$work/.complete" ] || [ "$(cat "$work/.complete")" != "$TREES_VERSION" ] ||
   [ "$corpus/.complete" -nt "$work/.complete" ]; then
  log "qpk diff: making two installations of over 10^9 bytes (kept for later runs)"
  make_trees
fi

tree_bytes() { du -sb --apparent-size "$1" | cut -f1; }
old_bytes=$(tree_bytes "$work/old")
new_bytes=$(tree_bytes "$work/new")
figure diff_old_bytes "$old_bytes" bytes "qpk diff: the old installation ($(find "$work/old" -type f | wc -l) files)"
figure diff_new_bytes "$new_bytes" bytes "qpk diff: the new installation ($(find "$work/new" -type f | wc -l) files)"

# best SECONDS...: the smallest.
best() { printf '%s\n' "$@" | sort -g | head -1; }
cat_times=() diff_times=() peak_kib=0
find "$work/old" "$work/new" -type f -print0 | xargs -0 cat >/dev/null  # the cache warm for both
for round in $(seq "$rounds"); do
  log "qpk diff: round $round of $rounds (cat of both trees, then qpk diff)"
  # The last round's folders go, and their writing back to the disk is
  # not this round's to pay for.
  rm -rf "$work/update" "$work"/update-*
  sync
  started=$(date +%s%N)
  find "$work/old" "$work/new" -type f -print0 | xargs -0 cat >/dev/null
  cat_times+=("$(awk -v ns=$(($(date +%s%N) - started)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
  /usr/bin/time -v -o "$work/time.txt" "$qpk" diff "$work/old" "$work/new" -o "$work/update" --split \
    --version 2.00 >"$work/diff.txt" 2>&1 || { cat "$work/diff.txt" >&2; exit 1; }
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): *//p' "$work/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f", s }')
  diff_times+=("$seconds")
  log "qpk diff: round $round: cat ${cat_times[-1]} s, qpk diff $seconds s"
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.txt")
  [ "$kib" -le "$peak_kib" ] || peak_kib=$kib
done
written=$(du -sb --apparent-size "$work"/update-* | awk '{ s += $1 } END { print s }')
figure diff_written_bytes "$written" bytes "qpk diff: the update folders written ($(ls -d "$work"/update-* | wc -l) parts; $(tail -1 "$work/diff.txt" | sed 's/;.*//; s/^qpk diff: //'))"
figure diff_cat_seconds "$(best "${cat_times[@]}")" s "cat of both installations to /dev/null, the fastest of $rounds"
figure diff_seconds "$(best "${diff_times[@]}")" s "qpk diff of the two installations, update written, the fastest of $rounds"
figure diff_peak_rss $((peak_kib * 1024)) bytes "qpk diff: peak resident memory (/usr/bin/time -v), the largest of $rounds"
rm -rf "$work/update" "$work"/update-*
