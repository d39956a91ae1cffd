#!/usr/bin/env bash
# The whole update under Wine, for make bench.  For each case an updater is
# made by qpk build from a folder of members (as a publisher makes one) and
# run through its wizard by the end-to-end driver; it writes every member
# into C:\Game of a prefix of its own, where none of them exists yet.  The
# time is taken from the second Next to the completion page (the update's
# work; the program's start and the wizard's first pages aside), fastest of
# BENCH_ROUNDS (default 3), against cp of the same files into the same
# folder, fastest of as many rounds, each after the files were removed.
# One more run, untimed, samples the updater's Linux process every few
# milliseconds: its private memory (RssAnon: Wine's own heaps, the
# program's stack and buffers) on the confirmation page and at its peak, and
# the peak resident memory (VmHWM), which also counts the pages of the
# mapped program, the archive among them.  Every written file is compared
# with its source.  Prints figure lines "key<TAB>value<TAB>unit<TAB>text".
#
#   bench/wine_update_bench.sh QPK STUB E2E_BIN BASE_PREFIX WORK NAME:LEVEL:DIR...
#
# DIR holds the members (plain files, 8.3 names); the script is written
# here.  E2E_BIN holds e2e_driver.exe; BASE_PREFIX is the e2e scenarios'
# prefix, made when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qpk=${1:?usage: wine_update_bench.sh QPK STUB E2E_BIN BASE_PREFIX WORK NAME:LEVEL:DIR...}
stub=${2:?}
E2E_BIN=${3:?}  # e2e-lib.sh and play_start read it
base_prefix=${4:?}
work=${5:?}
shift 5
rounds=${BENCH_ROUNDS:-3}
E2E_SOURCE=$root/tests/e2e
source "$root/tests/wine/lib.sh"
source "$E2E_SOURCE/e2e-lib.sh"

log() { echo "bench (wine): $*" >&2; }
figure() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4"; }

e2e_session "$work" "$base_prefix"
trap 'wine_stop; rm -rf "$WORK/prefix" "$WORK"/*/ "$WORK"/*.exe' EXIT
install_game
game=$(unix_of 'C:\Game')
# One server for every run, so that no run pays for its start.
wineserver -w
wineserver -p >/dev/null 2>&1 || true
caption='試験ゲーム アップデータ 1.00'

# sample_memory PID OUT: every 5 ms until the process ends, the largest
# RssAnon and VmHWM (kB) to OUT as "peak_anon hwm".
sample_memory() {
  local pid=$1 out=$2 key value unit peak=0 hwm=0
  while [ -r "/proc/$pid/status" ]; do
    while read -r key value _; do
      case $key in
        RssAnon:) [ "$value" -le "$peak" ] || peak=$value ;;
        VmHWM:) [ "$value" -le "$hwm" ] || hwm=$value ;;  # 0 while the process ends
      esac
    done <"/proc/$pid/status" 2>/dev/null || true
    sleep 0.005
  done
  echo "$peak $hwm" >"$out"
}

anon_kib() { sed -n 's/^RssAnon:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status"; }

for case in "$@"; do
  IFS=: read -r name level dir <<<"$case"
  members=()
  while IFS= read -r f; do members+=("$(basename "$f")"); done < <(find "$dir" -maxdepth 1 -type f ! -name UPDATE.INI | LC_ALL=C sort)
  bytes=0
  for m in "${members[@]}"; do bytes=$((bytes + $(stat -c %s "$dir/$m"))); done

  # The update folder: the members linked in, a script naming them.
  folder=$WORK/$name
  mkdir -p "$folder"
  script=$'[SETUP]\nCompanyName=TestSoft\nGameTitle=試験ゲーム\nGameClass=TestGameWindow\nGameDir=TestGame\nUpdaterVersion=1.00\n[UPDATE]'
  for i in "${!members[@]}"; do
    ln -f "$dir/${members[$i]}" "$folder/" 2>/dev/null || cp "$dir/${members[$i]}" "$folder/"
    script+=$'\n'"$(printf 'UpdateFile%02d=%s' "$i" "${members[$i]}")"
  done
  printf '%s\n' "$script" | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$folder/UPDATE.INI"
  log "$name: qpk build -$level of ${#members[@]} member(s), $bytes bytes"
  "$qpk" build --quiet "-$level" --stub "$stub" -o "$WORK/$name.exe" "$folder" 2>"$WORK/$name.build.err" ||
    { cat "$WORK/$name.build.err" >&2; exit 1; }
  updater=$(winpath "$WORK/$name.exe")
  printf 'start u %s\ncaption %s\npage\npress 次へ\npage\npress 次へ\npage\npress 完了\nexit u\n' \
    "$updater" "$caption" >"$WORK/run.txt"

  clear_game() { local m; for m in "${members[@]}"; do rm -f "$game/$m"; done; }

  # One run through the wizard; RUN_US the update's work.  With "memory",
  # the process is sampled and MEMORY holds "anon_at_start peak_anon hwm".
  run_once() {
    local mode=${1:-} pid sampler t0
    clear_game
    play_start "$WORK/run.txt" "$WORK/run.log"
    play_until 'page 「試験ゲーム」のアップデートを開始します*' || { log "$name: no opening page"; exit 1; }
    play_until '> press 次へ' || true
    if [ "$mode" = memory ]; then
      # Taken on the confirmation page, as the driver presses Next: the
      # wizard's pages and their fonts are loaded by then.
      play_until 'page アップデートを実行します*' || true
      pid=$(wine_pid "$updater") || { log "$name: the updater's process not found"; exit 1; }
      local start_anon
      start_anon=$(anon_kib "$pid")
      sample_memory "$pid" "$WORK/memory" &
      sampler=$!
    fi
    play_until '> press 次へ' || true
    t0=$(now_us)
    play_until 'page アップデートは完了しました*' || { log "$name: no completion page (see $WORK/run.log)"; exit 1; }
    RUN_US=$(($(now_us) - t0))
    play_until 'exit u *' || true
    wait "$PLAY_PROCESS" || true
    grep -qx 'exit u 1' "$WORK/run.log" || { log "$name: the updater did not end with 1: $(tail -n1 "$WORK/run.log")"; exit 1; }
    if [ "$mode" = memory ]; then
      wait "$sampler"
      MEMORY="$start_anon $(cat "$WORK/memory")"
    fi
  }

  best_run=
  for ((r = 0; r < rounds; r++)); do
    run_once
    [ -n "$best_run" ] && [ "$best_run" -le "$RUN_US" ] || best_run=$RUN_US
    if [ "$r" = 0 ]; then
      for m in "${members[@]}"; do
        cmp -s "$game/$m" "$dir/$m" || { log "$name: $m written wrong"; exit 1; }
      done
    fi
  done
  best_cp=
  for ((r = 0; r < rounds; r++)); do
    clear_game
    t0=$(now_us)
    for m in "${members[@]}"; do cp "$dir/$m" "$game/$m"; done
    t=$(($(now_us) - t0))
    [ -n "$best_cp" ] && [ "$best_cp" -le "$t" ] || best_cp=$t
  done
  run_once memory
  read -r start_anon peak_anon hwm <<<"$MEMORY"
  clear_game

  what="one member of $bytes bytes"
  [ "${#members[@]}" = 1 ] || what="${#members[@]} members, $bytes bytes in all"
  figure "wine_${name}_bytes" "$bytes" bytes "the Wine update $name: $what, qpk build -$level, updater.exe of $(stat -c %s "$WORK/$name.exe") bytes"
  figure "wine_${name}_run_seconds" "$(printf '%d.%06d' $((best_run / 1000000)) $((best_run % 1000000)))" s \
    "the Wine update $name, second Next to the completion page (fastest of $rounds)"
  figure "wine_${name}_cp_seconds" "$(printf '%d.%06d' $((best_cp / 1000000)) $((best_cp % 1000000)))" s \
    "cp of the same files into the same folder (fastest of $rounds)"
  figure "wine_${name}_private_start" $((start_anon * 1024)) bytes \
    "the updater's private memory (RssAnon) on the confirmation page, Wine's own included"
  figure "wine_${name}_private_peak" $((peak_anon * 1024)) bytes \
    "the updater's private memory at its peak, sampled every 5 ms through the whole run"
  figure "wine_${name}_peak_rss" $((hwm * 1024)) bytes \
    "the updater's peak resident memory (VmHWM), the mapped program's pages included"
  rm -rf "$folder" "$WORK/$name.exe"
done
