#!/usr/bin/env bash
# make bench: the optimised build, the corpus, the figures outside the codec
# (extraction memory, the stub's size, qpk pack, qpk build, qpk diff and
# qpk try, the end-to-end update run) and the codec benchmark, which prints
# the one table and writes build/bench/results.md and
# build/bench/results.json.
#
# Environment: BENCH_MIN_TIME (seconds per case, default 0.2),
# BENCH_REPETITIONS (decode repetitions, default 3), BENCH_ROUNDS (update
# runs and copies, qpk diff's rounds, default 3), BENCH_PACK_SIZES (qpk
# pack's inputs in MB, default "100 300 1000").
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build/bench
build=build/bench-build
stub_build=build/bench-win32
mkdir -p "$out"
figures="$out/figures.tsv"
: >"$figures"

log() { echo "bench: $*" >&2; }
figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$figures"; }

# The decoder the current one replaced, from the history, for decode figures
# against it in the same run (none when the history is not at hand).
previous_revision=d8ae2c2
previous_decoder="$root/$out/previous_decompress.cpp"
if ! git show "$previous_revision:archive/decompress.cpp" >"$previous_decoder.new" 2>/dev/null; then
  log "no history for the previous decoder ($previous_revision): no qpk-prev rows"
  rm -f "$previous_decoder.new"
  previous_decoder=
else
  mv "$previous_decoder.new" "$previous_decoder"
fi

log "building (Release) in $build"
cmake --preset bench -DBENCH_PREVIOUS_DECODER="$previous_decoder" \
  -DBENCH_PREVIOUS_DECODER_REVISION="$previous_revision" >/dev/null
cmake --build --preset bench -j 2 --target codec_bench >&2
have_qpk=0
if cmake --build --preset bench -j 2 --target qpk >/dev/null 2>&1; then have_qpk=1; else log "qpk does not build: no extraction figures"; fi
have_run=0
if cmake --build --preset bench -j 2 --target update_run_bench >/dev/null 2>&1; then have_run=1; else log "the update run does not build: no end-to-end figure"; fi
have_memory=0
if cmake --build --preset bench -j 2 --target extract_memory_bench >/dev/null 2>&1; then have_memory=1; else log "extract_memory_bench does not build: no large-member figures"; fi

log "corpus in $out/corpus (cached)"
bench/make_corpus.sh "$out/corpus"

# --- The end-to-end archive: 16 members, one large one and fifteen of equal
# size, cut from the corpus as one stream, 136 MB in all.  It is packed at
# the best level once and kept: packing is the slow part, and the stream
# format never changes, so a kept archive stays valid.
e2e="$out/e2e"
MB=1000000
if [ "$have_qpk" = 1 ] && { [ ! -f "$e2e/update.qpk" ] || [ "$out/corpus/.complete" -nt "$e2e/update.qpk" ]; }; then
  log "packing the end-to-end archive (best level; kept for later runs)"
  rm -rf "$e2e"
  mkdir -p "$e2e/files"
  find "$out/corpus" -type f ! -name '.complete' | sort >"$e2e/list"
  xargs -d '\n' cat <"$e2e/list" >"$e2e/stream"
  size=$(stat -c %s "$e2e/stream")
  offset=0
  script="[SETUP]\r\nCompanyName=BenchCo\r\nGameTitle=Bench\r\nGameClass=BenchWnd\r\nGameDir=BenchGame\r\n[UPDATE]\r\n"
  for i in $(seq 0 15); do
    name=$(printf 'DATA%02d.BIN' "$i")
    if [ "$i" = 0 ]; then length=$((40 * MB)); else length=$((96 * MB / 15)); fi
    # Wrap around at the end of the corpus stream.
    dd if="$e2e/stream" of="$e2e/files/$name" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$length" status=none
    have=$(stat -c %s "$e2e/files/$name")
    [ "$have" -ge "$length" ] || head -c $((length - have)) "$e2e/stream" >>"$e2e/files/$name"
    offset=$(( (offset + length) % size ))
    script+="$(printf 'UpdateFile%02d=%s' "$i" "$name")\r\n"
  done
  rm -f "$e2e/stream"
  printf '%b' "$script" >"$e2e/files/UPDATE.INI"
  (cd "$e2e/files" && "$root/$build/qpk" pack -9 -o ../update.qpk UPDATE.INI DATA*.BIN)
fi

# --- Peak memory of qpk extract of the large member.
if [ "$have_qpk" = 1 ] && [ -f "$e2e/update.qpk" ]; then
  rm -rf "$e2e/extract"
  mkdir -p "$e2e/extract"
  /usr/bin/time -v "$build/qpk" extract "$e2e/update.qpk" "$e2e/extract" DATA00.BIN 2>"$e2e/time.txt" >/dev/null
  cmp "$e2e/extract/DATA00.BIN" "$e2e/files/DATA00.BIN" || { log "qpk extract wrote wrong bytes"; exit 1; }
  rss_kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$e2e/time.txt")
  figure extract_peak_rss $((rss_kib * 1024)) bytes "peak resident memory of qpk extract of one 40 MB member"
  figure extract_archive_size "$(stat -c %s "$e2e/update.qpk")" bytes "size of the archive it reads"
  figure extract_member_size "$(stat -c %s "$e2e/files/DATA00.BIN")" bytes "size of the extracted member"
  rm -rf "$e2e/extract"
fi

# --- Memory of extracting a member far larger than the piece buffer: one
# member of 10^9 bytes, the corpus read as one stream over and over, packed
# at the fast level with a script naming it, once, and kept
# (build/bench/large): an update, which qpk try takes too.  The archive is
# mapped as the updater's resource is; the private figure leaves its pages
# out, the peak resident figure of /usr/bin/time -v counts them.
large="$out/large"
if [ "$have_qpk" = 1 ] && [ "$have_memory" = 1 ]; then
  if [ ! -f "$large/large.qpk" ] || [ "$out/corpus/.complete" -nt "$large/large.qpk" ] ||
     [ "$("$build/qpk" list "$large/large.qpk" 2>/dev/null | sed -n '2s/\t.*//p')" != UPDATE.INI ]; then
    log "generating and packing a member of 10^9 bytes (fast level; kept for later runs)"
    rm -rf "$large"
    mkdir -p "$large"
    find "$out/corpus" -type f ! -name '.complete' | sort | xargs -d '\n' cat >"$large/stream"
    : >"$large/LARGE.BIN"
    while [ "$(stat -c %s "$large/LARGE.BIN")" -lt 1000000000 ]; do cat "$large/stream" >>"$large/LARGE.BIN"; done
    truncate -s 1000000000 "$large/LARGE.BIN"
    rm -f "$large/stream"
    printf '[SETUP]\r\nCompanyName=BenchCo\r\nGameTitle=Bench\r\nGameClass=BenchWnd\r\nGameDir=BenchGame\r\n[UPDATE]\r\nUpdateFile00=LARGE.BIN\r\n' \
      >"$large/UPDATE.INI"
    (cd "$large" && "$root/$build/qpk" pack -1 -o large.qpk.new UPDATE.INI LARGE.BIN && mv large.qpk.new large.qpk)
  fi
  log "extracting the large member"
  /usr/bin/time -v "$build/extract_memory_bench" --archive "$large/large.qpk" --member LARGE.BIN \
    --expect "$large/LARGE.BIN" 2>"$large/time.txt" >>"$figures" || { cat "$large/time.txt" >&2; exit 1; }
  rss_kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$large/time.txt")
  figure extract_large_peak_rss $((rss_kib * 1024)) bytes "peak resident memory of that extraction (/usr/bin/time -v), the mapped archive's pages included"
fi

# --- qpk try of that update against an installation holding the old file,
# against qpk extract of the member.
if [ "$have_qpk" = 1 ] && [ -f "$large/large.qpk" ]; then
  log "qpk try of the member of 10^9 bytes against qpk extract"
  bench/try_bench.sh "$build/qpk" "$large/large.qpk" "$large/LARGE.BIN" "$out/try" >>"$figures"
fi

# --- The stub: updater.exe without payload, from the sources as they are.
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  log "building the stub updater.exe in $stub_build"
  if cmake --preset win32 -B "$stub_build" -DUPDATER_TESTS=OFF >/dev/null &&
     cmake --build "$stub_build" -j 2 --target updater >/dev/null; then
    figure updater_stub_size "$(stat -c %s "$stub_build/app/updater.exe")" bytes "updater.exe without payload (win32, MinSizeRel, stripped)"
  else
    log "the stub does not build: no size figure"
  fi
fi

# --- qpk build: the example update, 300 MB, the end-to-end archive as it is.
if [ "$have_qpk" = 1 ] && [ -f "$stub_build/app/updater.exe" ]; then
  bench/build_figures.sh "$build/qpk" "$stub_build/app/updater.exe" "$out/corpus" \
    "$e2e/update.qpk" "$out/build" "$figures" || log "qpk build failed: no build figures"
fi

# --- qpk diff of two installations of over 10^9 bytes against cat of both.
if [ "$have_qpk" = 1 ]; then
  log "qpk diff: two installations against cat"
  bench/diff_bench.sh "$build/qpk" "$out/corpus" "$out/diff" >>"$figures"
fi

# --- The end-to-end run against cp.
if [ "$have_run" = 1 ] && [ -f "$e2e/update.qpk" ]; then
  log "end-to-end: update run against cp"
  "$build/update_run_bench" --archive "$e2e/update.qpk" --files "$e2e/files" --rounds "${BENCH_ROUNDS:-3}" >>"$figures"
fi

# --- The whole update under Wine: the large member and the end-to-end
# members, each against cp, with the updater's memory.  The stub is the
# one measured above; the driver comes from the tests' Windows build.
if [ "$have_qpk" = 1 ] && [ -f "$stub_build/app/updater.exe" ] && [ -f "$large/LARGE.BIN" ] &&
   [ -f "$e2e/update.qpk" ] && command -v wine >/dev/null && command -v Xvfb >/dev/null; then
  log "the whole update under Wine (one member of 10^9 bytes; the 16 end-to-end members)"
  if cmake --preset win32 >/dev/null && cmake --build --preset win32 -j 2 --target e2e_driver >/dev/null; then
    mkdir -p "$out/wine-large"
    ln -f "$large/LARGE.BIN" "$out/wine-large/LARGE.BIN"
    bench/wine_update_bench.sh "$build/qpk" "$stub_build/app/updater.exe" build/win32/tests/e2e/bin \
      build/win32/wineprefix-e2e-base "$out/wine" "large:1:$out/wine-large" "e2e:9:$e2e/files" >>"$figures" ||
      log "the Wine update failed: no Wine figures"
    rm -rf "$out/wine-large"
  else
    log "the e2e driver does not build: no Wine figures"
  fi
fi

# --- qpk pack's time and peak memory against the input's size and threads.
if [ "$have_qpk" = 1 ]; then
  log "qpk pack: time and peak memory (sizes ${BENCH_PACK_SIZES:-100 300 1000} MB)"
  bench/pack_bench.sh "$build/qpk" "$out/corpus" "$out/pack" >>"$figures"
fi

# The sources measured: the commit, marked when the codec has local changes.
revision=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD -- archive 2>/dev/null || revision+=" with local changes to archive/"

log "codec benchmark"
"$build/codec_bench" --corpus "$out/corpus" --figures "$figures" --out "$out" --revision "$revision" \
  --min-time "${BENCH_MIN_TIME:-0.2}" --decode-repetitions "${BENCH_REPETITIONS:-3}"
