# Killed mid-update, nothing lost.  A real update of sixteen files (small
# ones, several of a few MB, one of 80 MB; two destinations absent, one save
# file kept as it is) is generated here and built into an updater with
# qpk build.  One uninterrupted run is timed from the second Next to the
# completion page; then the updater runs again and again over the old
# installation, and its Wine process is killed with SIGKILL at moments
# spread over that time: the first on the confirmation page, the second
# right after the second Next, the last after the update has completed.  After each kill
# every file holds its old or its new bytes (an absent one is absent or
# new), and nothing but our temporaries (~QPK????.~) lies beside them; a
# second run of the same updater then completes (exit code 1) with every
# file new, and leaves no temporary in the folders it wrote and no script in
# the temporary folder (the killed run's included).
#
#   E2E_KILLS=N        how many kills (default 5; make kill-test runs 60)
#   E2E_KILL_SEED=S    the seed that places them (default 1)
#   E2E_KILL_MS="A B"  kill exactly these many ms after the second Next
#                      (to rerun a kill that failed: the log gives its ms)
# Each kill's line goes to $WORK/kills.log, the counts to stderr and to
# $WORK/kills.txt; the transcript holds only what every run must show, and
# a line for each problem found.
kill_count=${E2E_KILLS:-5}
kill_seed=${E2E_KILL_SEED:-1}
MiB=1048576

# entry in the script | root | size | content | old size ("-" absent,
# "=" the same bytes: a save file the update keeps)
kill_files=(
  "GAME.EXE Game 716800 pe 704512"
  "DATA\\SCRIPT01.DAT Game 12288 text 11000"
  "DATA\\SCRIPT02.DAT Game 40960 text 40960"
  "DATA\\SCRIPT03.DAT Game 2048 text -"
  "DATA\\CG01.DAT Game $((3 * MiB)) pe $((3 * MiB))"
  "DATA\\CG02.DAT Game $((4 * MiB)) random $((4 * MiB))"
  "SOUND\\BGM01.DAT Game $((5 * MiB)) pe $((5 * MiB + 4096))"
  "MOVIE\\OPENING.DAT Game $((80 * MiB)) pe $((70 * MiB))"
  "DATA\\SCRIPT04.DAT Game 8192 text 8192"
  "DATA\\CG03.DAT Game $((2 * MiB)) pe -"
  "SOUND\\BGM02.DAT Game $((6 * MiB)) pe $((6 * MiB))"
  "SOUND\\SE01.DAT Game 102400 pe 102400"
  "README.TXT Game 5000 text 4000"
  "d,CONFIG.DAT Save 1024 text ="
  "d,SYSTEM.DAT Save 3000 text -"
  "DATA\\PATCH.DAT Game $((8 * MiB)) pe $((8 * MiB))"
)
kill_folders=('C:\Game' 'C:\Game\DATA' 'C:\Game\SOUND' 'C:\Game\MOVIE' 'C:\Save')

# --- The update and the old installation, generated here: per file its
# Windows path, its new bytes and its old bytes ("" when absent).
src=$WORK/update old=$WORK/old
mkdir -p "$src" "$old"
# Game-like binary data: Wine's own PE modules read as one stream, each
# file (new or old) a slice of its own.
pe_stream=$WORK/pe-stream
for f in /usr/lib/*/wine/*-windows/*.dll; do
  cat "$f"
  [ "$(stat -c %s "$pe_stream")" -lt $((220 * MiB)) ] || break
done >"$pe_stream"
pe_offset=0
content() {  # content KIND SIZE TAG FILE
  mkdir -p "$(dirname "$4")"
  case $1 in
    pe)
      dd if="$pe_stream" of="$4" bs=1M iflag=skip_bytes,count_bytes skip="$pe_offset" count="$2" status=none
      pe_offset=$((pe_offset + $2))
      ;;
    text)
      seq -f "$3 line %g: the update's text, new or old by its tag" 1 $(($2 / 40 + 1)) >"$4"
      truncate -s "$2" "$4"
      ;;
    random)
      head -c "$2" /dev/zero | openssl enc -aes-128-ctr -nosalt \
        -K "$(printf '%s' "$3" | md5sum | cut -c1-32)" -iv "$(printf '%032d' 0)" >"$4"
      ;;
  esac
}
script="[SETUP]
CompanyName=TestSoft
GameTitle=試験ゲーム
GameClass=TestGameWindow
GameDir=TestGame
UpdaterVersion=3.00
[UPDATE]"
win_of=() new_of=() old_of=()
changing=0
for i in "${!kill_files[@]}"; do
  read -r entry root size kind old_size <<<"${kill_files[$i]}"
  dest=${entry#d,}
  rel=${dest//\\//}
  script+=$'\n'"$(printf 'UpdateFile%02d=%s' "$i" "$entry")"
  win_of+=("C:\\$root\\$dest")
  new_of+=("$src/$rel")
  content "$kind" "$size" "new $rel" "$src/$rel"
  case $old_size in
    -) old_of+=("") ;;
    =) old_of+=("$src/$rel") ;;
    *) old_of+=("$old/$root/$rel") && content "$kind" "$old_size" "old $rel" "$old/$root/$rel" ;;
  esac
  [ "$old_size" = = ] || changing=$((changing + 1))
done
rm -f "$pe_stream"
printf '%s\n' "$script" >"$src/UPDATE.INI"
# qpk's warnings (the folders the entries need) are expected here.
"$E2E_SOURCE/build-updater.sh" "$E2E_QPK" "$E2E_STUB" "$src" "$WORK/build" "$WORK/kill-updater.exe" -1 \
  2>"$WORK/build.err" || { cat "$WORK/build.err" >&2; exit 1; }
updater_win=$(winpath "$WORK/kill-updater.exe")
caption='試験ゲーム アップデータ 3.00'

install_game
temp_dir=$(find "$(unix_of 'C:\users')" -mindepth 2 -maxdepth 2 -type d -iname temp ! -path '*/Public/*')
# One server for the whole scenario, so that every run starts at once.
wineserver -w
wineserver -p >/dev/null 2>&1

install_old() {
  local i path
  for i in "${!win_of[@]}"; do
    path=$(unix_of "${win_of[$i]}")
    mkdir -p "$(dirname "$path")"
    if [ -n "${old_of[$i]}" ]; then cp "${old_of[$i]}" "$path"; else rm -f "$path"; fi
  done
}

# check_files WHEN: after a kill every file old or new, after a second run
# ("again") every file new; nothing but temporaries beside them.  Sets
# new_count (files with new bytes that differ from the old), temp_count
# and scripts_left.  Each problem is a line in the transcript.
check_files() {
  local when=$1 i path state folder entry known
  new_count=0 temp_count=0
  for i in "${!win_of[@]}"; do
    path=$(unix_of "${win_of[$i]}")
    if [ -f "$path" ] && cmp -s "$path" "${new_of[$i]}"; then
      [ "${old_of[$i]}" = "${new_of[$i]}" ] || new_count=$((new_count + 1))
      continue
    fi
    if [ "$when" != again ]; then
      if [ -z "${old_of[$i]}" ]; then
        [ -e "$path" ] || continue
      elif [ -f "$path" ] && cmp -s "$path" "${old_of[$i]}"; then
        continue
      fi
    fi
    state=absent
    [ -e "$path" ] && state="$(stat -c %s "$path") bytes"
    say "$when: ${win_of[$i]} is neither the old nor the new file ($state)"
  done
  for folder in "${kill_folders[@]}"; do
    while IFS= read -r entry; do
      case $entry in
        SETUP.INI) continue ;;
        ~QPK[0-9A-F][0-9A-F][0-9A-F][0-9A-F].~)
          temp_count=$((temp_count + 1))
          [ "$when" != again ] || say "$when: a temporary is left: $folder\\$entry"
          continue
          ;;
      esac
      known=0
      for i in "${!win_of[@]}"; do
        # the file itself, or a folder it lies in
        [[ ${win_of[$i]^^} == "${folder^^}\\${entry^^}" ||
          ${win_of[$i]^^} == "${folder^^}\\${entry^^}\\"* ]] && known=1
      done
      [ "$known" = 1 ] || say "$when: a foreign name beside the files: $folder\\$entry"
    done < <(ls -A "$(unix_of "$folder")")
  done
  scripts_left=$(find "$temp_dir" -maxdepth 1 -iname 'UPD*.INI' | wc -l)
  local temps_left
  temps_left=$(find "$temp_dir" -maxdepth 1 -name '~QPK*' | wc -l)
  [ "$when" != again ] || [ $((scripts_left + temps_left)) = 0 ] ||
    say "$when: $scripts_left script(s) and $temps_left temporaries left in the temporary folder"
}

# The wizard's two Next and the completion page closed; for a kill, the
# completion page (or the confirmation page) stays open until the kill.
open_script='start u %s\ncaption %s\npage\npress 次へ\npage\n'
printf "$open_script"'press 次へ\npage\npress 完了\nexit u\n' "$updater_win" "$caption" >"$WORK/run.txt"
printf "$open_script"'press 次へ\npage\nsleep 600000\n' "$updater_win" "$caption" >"$WORK/hold.txt"
printf "$open_script"'sleep 600000\n' "$updater_win" "$caption" >"$WORK/confirm.txt"

# --- The uninterrupted run, timed from the second Next to the completion
# page.
say "== the uninterrupted run"
install_old
play_start "$WORK/run.txt" "$WORK/run.log"
play_until '> press 次へ' || true
play_until '> press 次へ' || true
t0=$(now_us)
play_until 'page アップデートは完了しました*' || true
run_us=$(($(now_us) - t0))
play_until 'exit u *' || true
wait "$PLAY_PROCESS" || true
cat "$WORK/run.log" >>"$TRANSCRIPT"
check_files again
say "${#win_of[@]} files new, nothing else in their folders, no script left"

# --- The kills.  The first comes on the confirmation page ("confirm"),
# the second right after the second Next; the others are spread over 1.25
# times the uninterrupted run, each at a place inside its own share of it
# that the seed chooses (microseconds after the second Next).
moments=()
if [ -n "${E2E_KILL_MS:-}" ]; then
  for ms in $E2E_KILL_MS; do moments+=($((ms * 1000))); done
else
  moments+=(confirm 0)
  state=$kill_seed spread=$((kill_count - 2))
  for ((i = 0; i < spread; i++)); do
    state=$(((state * 1103515245 + 12345) % 2147483648))
    moments+=($((run_us * 125 * (i * 1000 + state % 1000) / (100000 * spread))))
  done
fi
say "== kills"
: >"$WORK/kills.log"
problems_before=$(wc -l <"$TRANSCRIPT")
declare -A phases=()
checked=0 k=0
for at in "${moments[@]}"; do
  k=$((k + 1))
  install_old
  play_start "$WORK/$([ "$at" = confirm ] && echo confirm || echo hold).txt" "$WORK/kill.log"
  play_until 'page 「試験ゲーム」のアップデートを開始します*' || { say "kill $k: no opening page"; continue; }
  pid=$(wine_pid "$updater_win") || { say "kill $k: the updater's process not found"; continue; }
  if [ "$at" = confirm ]; then
    play_until 'page アップデートを実行します*' || true
    kill -9 "$pid"
    planned="on the confirmation page" killed=
  else
    play_until '> press 次へ' || true
    play_until '> press 次へ' || true
    t0=$(now_us)
    sleep_until_us $((t0 + at))
    kill -9 "$pid"
    killed=$(($(now_us) - t0))
    planned="planned $((at / 1000)) ms, killed $((killed / 1000)) ms after the second Next"
    killed=" at $((killed / 1000)) ms"
  fi
  kill -9 "$PLAY_PROCESS" 2>/dev/null || true
  wait "$PLAY_PROCESS" 2>/dev/null || true
  # Until the process is gone (or a zombie), its files may still be open.
  while [ -e "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; do sleep 0.01; done

  check_files "kill $k$killed"
  checked=$((checked + ${#win_of[@]}))
  if [ "$temp_count" -gt 0 ]; then phase="mid-member"
  elif [ "$new_count" = 0 ]; then phase="before the first write"
  elif [ "$new_count" -lt "$changing" ]; then phase="between members"
  else phase="after the last member"
  fi
  phases[$phase]=$((${phases[$phase]:-0} + 1))
  printf 'kill %d: %s: %d of %d files new, %d temporaries, %d script(s) left: %s\n' \
    "$k" "$planned" "$new_count" "$changing" "$temp_count" "$scripts_left" "$phase" >>"$WORK/kills.log"

  play_start "$WORK/run.txt" "$WORK/again.log"
  play_until 'exit u *' || true
  wait "$PLAY_PROCESS" || true
  cmp -s "$WORK/run.log" "$WORK/again.log" ||
    say "kill $k: the second run differs from the uninterrupted one: $(tail -n1 "$WORK/again.log")"
  check_files again
done
problems=$(($(wc -l <"$TRANSCRIPT") - problems_before))
say "every kill: each file old or new, nothing but temporaries beside them"
say "every second run: the same pages, exit u 1, every file new, no temporary, no script left"
wineserver -k

summary="$k kills, $checked files checked after them, $([ "$problems" = 0 ] && echo "none lost" || echo "$problems problem(s)");"
summary+=" the uninterrupted run $((run_us / 1000)) ms; killed"
for phase in "before the first write" "mid-member" "between members" "after the last member"; do
  summary+=" $phase ${phases[$phase]:-0},"
done
summary="${summary%,} (seed $kill_seed)"
echo "$summary" >"$WORK/kills.txt"
echo "e2e kill: $summary" >&2
