#!/usr/bin/env bash
# qpk try of the update that carries the member of 10^9 bytes, against an
# installation that holds the old file, for make bench; the peer is
# qpk extract of the same member in the same rounds.  Prints figure lines
# "key<TAB>value<TAB>unit<TAB>text".
#
# Two installations, each with a SETUP.INI and LARGE.BIN:
#   write  LARGE.BIN of another size: try decides to write, and still
#          decodes the whole member (a damaged stream would stop the run);
#   same   LARGE.BIN equal to the member (a hard link to it): try decodes
#          the member and compares every byte with the installed file.
# The peer decodes the member once as a publisher would, qpk extract into
# a folder on tmpfs (/dev/shm; WORK when there is none), so that writing
# its 10^9 bytes costs what try's reading of the installed file from the
# page cache costs, and no disk.  Each round runs the three in turn, each
# under /usr/bin/time -v; the times are the fastest of BENCH_ROUNDS
# (default 3), the peak resident memory the largest of every round's.
#
#   bench/try_bench.sh QPK ARCHIVE MEMBER_FILE WORK_DIR
#
# ARCHIVE holds UPDATE.INI and the member LARGE.BIN, MEMBER_FILE the
# member's bytes.
set -euo pipefail
qpk=${1:?usage: try_bench.sh QPK ARCHIVE MEMBER_FILE WORK_DIR}
archive=$(realpath "${2:?}")
member_file=$(realpath "${3:?}")
work=$(realpath -m "${4:?}")
rounds=${BENCH_ROUNDS:-3}
log() { echo "bench: $*" >&2; }
figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4"; }
now_ns() { date +%s%N; }

rm -rf "$work"
mkdir -p "$work/write" "$work/same"
setup=$'[SETUP]\r\nCompanyName=BenchCo\r\nGameTitle=Bench\r\nGameClass=BenchWnd\r\nGameDir=BenchGame\r\nGameExe=GAME.EXE\r\nUninstExe=UNINST.EXE\r\nSetupBmp=SETUP.BMP\r\nInstallSelects=0\r\nShortcuts=0\r\n'
for install in write same; do printf '%s' "$setup" >"$work/$install/SETUP.INI"; done
head -c 1000 "$member_file" >"$work/write/LARGE.BIN"
ln "$member_file" "$work/same/LARGE.BIN" 2>/dev/null || cp "$member_file" "$work/same/LARGE.BIN"

if [ -d /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
  extract_root=$(mktemp -d /dev/shm/qpk-try-bench.XXXXXX)
  extract_where="a folder on tmpfs"
else
  extract_root=$work/extract
  mkdir -p "$extract_root"
  extract_where="a folder on WORK's drive (no tmpfs)"
fi
trap 'rm -rf "$extract_root"' EXIT

# The verdicts the timed runs must repeat.
for install in write same; do
  "$qpk" try "$archive" --install "$work/$install" >"$work/$install.txt" ||
    { cat "$work/$install.txt" >&2; log "qpk try ($install) does not complete"; exit 1; }
  grep -Eq "^UpdateFile00 +$install " "$work/$install.txt" ||
    { cat "$work/$install.txt" >&2; log "qpk try ($install) decided otherwise"; exit 1; }
done
cat "$archive" "$member_file" >/dev/null # the page cache warm for every run

# timed NAME COMMAND...: runs it under /usr/bin/time -v; SECONDS_NS and
# RSS_KIB its time and peak resident memory.
timed() {
  local name=$1 t0
  shift
  t0=$(now_ns)
  /usr/bin/time -v "$@" >/dev/null 2>"$work/$name.time" ||
    { cat "$work/$name.time" >&2; log "$name failed"; exit 1; }
  SECONDS_NS=$(($(now_ns) - t0))
  RSS_KIB=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/$name.time")
}

declare -A best rss
for ((r = 0; r < rounds; r++)); do
  rm -rf "$extract_root/out"
  timed extract "$qpk" extract "$archive" "$extract_root/out" LARGE.BIN
  if [ "$r" = 0 ]; then
    cmp "$extract_root/out/LARGE.BIN" "$member_file" || { log "qpk extract wrote wrong bytes"; exit 1; }
  fi
  rm -rf "$extract_root/out"
  for name in extract write same; do
    [ "$name" = extract ] || timed "$name" "$qpk" try "$archive" --install "$work/$name"
    [ -n "${best[$name]:-}" ] && [ "${best[$name]}" -le "$SECONDS_NS" ] || best[$name]=$SECONDS_NS
    [ "${rss[$name]:-0}" -ge "$RSS_KIB" ] || rss[$name]=$RSS_KIB
  done
done

seconds() { printf '%d.%06d' $(($1 / 1000000000)) $(($1 % 1000000000 / 1000)); }
bytes=$(stat -c %s "$member_file")
figure try_member_bytes "$bytes" bytes "the member qpk try decides on, in an archive of $(stat -c %s "$archive") bytes"
figure try_extract_seconds "$(seconds "${best[extract]}")" s \
  "qpk extract of that member into $extract_where: one decoding (fastest of $rounds)"
figure try_write_seconds "$(seconds "${best[write]}")" s \
  "qpk try, the installed file of another size: write (fastest of $rounds)"
figure try_same_seconds "$(seconds "${best[same]}")" s \
  "qpk try, the installed file equal: same, every byte compared (fastest of $rounds)"
figure try_extract_peak_rss $((rss[extract] * 1024)) bytes "peak resident memory of that qpk extract"
figure try_write_peak_rss $((rss[write] * 1024)) bytes "peak resident memory of qpk try (write), /usr/bin/time -v"
figure try_same_peak_rss $((rss[same] * 1024)) bytes "peak resident memory of qpk try (same), /usr/bin/time -v"
rm -rf "$work"
