# qpk diff's round trip.  Pairs of installations, OLD and NEW, are made
# here; qpk diff writes the update folder and qpk build (with nothing else
# on PATH) the updater from it, as a publisher does.  OLD is installed in
# the prefix, the updater runs through its wizard, and then every file NEW
# ships is in the installation as NEW has it, bytes and time; a file NEW
# removed is still there as OLD had it.  A --split series runs in order.
#
# The pairs: the plain rule (files changed at one size and at another, new
# ones in folders whose names end in a double-byte character with the
# second byte 0x5C, ソ and 表, a file removed, one whose time alone
# changed); the u rule with a changed SETUP.INI among the entries; and 20
# changed files with two of one member name, split in two.

# setup_file FILE [EXTRA_LINE]: OLD's SETUP.INI is the test game's.
setup_file() {
  mkdir -p "$(dirname "$1")"
  { sed 's/$/\r/' "$E2E_SOURCE/installs/SETUP.INI" | iconv -f UTF-8 -t CP932
    [ -z "${2:-}" ] || printf '%s\r\n' "$2"; } >"$1"
  touch -d '2020-01-01 UTC' "$1"
}
file() {  # file PATH SIZE TAG [DATE]
  mkdir -p "$(dirname "$1")"
  seq -f "$3 %g" 1 $(($2 / 8 + 1)) >"$1"
  truncate -s "$2" "$1"
  touch -d "${4:-2020-01-01 UTC}" "$1"
}
# A pair in $WORK/NAME: the same base in both, then what the pair changes.
base_pair() {
  local side
  for side in old new; do
    mkdir -p "$WORK/$1/$side"
    setup_file "$WORK/$1/$side/SETUP.INI"
    file "$WORK/$1/$side/GAME.EXE" 30000 game
    file "$WORK/$1/$side/DATA/SCRIPT.DAT" 5000 script
    file "$WORK/$1/$side/ソ/VOICE.DAT" 2000 voice
    file "$WORK/$1/$side/表/TABLE.DAT" 1000 table
  done
}

game=$(unix_of 'C:\Game')
install_old() {
  rm -rf "$game"
  cp -a "$WORK/$1/old" "$game"
}

# check_pair NAME: each file of NEW in the installation, as NEW has it; each
# of OLD that NEW lacks, as OLD had it; no other file.
check_pair() {
  local f same=0 kept=0
  while IFS= read -r f; do
    # A shipped file has NEW's time as well (times alone ship nothing).
    if cmp -s "$WORK/$1/new/$f" "$game/$f" &&
       { ! ls "$WORK/$1"/update*/"$f" >/dev/null 2>&1 ||
         [ "$(stat -c %Y "$WORK/$1/new/$f")" = "$(stat -c %Y "$game/$f")" ]; }; then
      same=$((same + 1))
    else
      say "$1: $f is not as NEW has it"
    fi
  done < <(cd "$WORK/$1/new" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  while IFS= read -r f; do
    [ -e "$WORK/$1/new/$f" ] && continue
    if cmp -s "$WORK/$1/old/$f" "$game/$f"; then kept=$((kept + 1)); else say "$1: $f, removed in NEW, is not as OLD had it"; fi
  done < <(cd "$WORK/$1/old" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  local total
  total=$(cd "$game" && find . -type f | wc -l)
  [ "$total" = $((same + kept)) ] || say "$1: $((total - same - kept)) other file(s) in the installation"
  say "$1: $same files as NEW has them, $kept removed in NEW left as OLD had them"
}

# diff_and_build NAME OPTION...: qpk diff, then qpk build of each folder.
diff_and_build() {
  local name=$1 dir
  shift
  "$E2E_QPK" diff "$WORK/$name/old" "$WORK/$name/new" -o "$WORK/$name/update" "$@" \
    >"$WORK/$name/diff.txt" 2>&1 || { cat "$WORK/$name/diff.txt" >&2; say "$name: qpk diff failed"; }
  say "$name: $(tail -1 "$WORK/$name/diff.txt" | sed "s|$WORK/||g")"
  mkdir -p "$WORK/empty-path"
  for dir in "$WORK/$name"/update*; do
    env -i PATH="$WORK/empty-path" "$E2E_QPK" build --quiet --stub "$E2E_STUB" \
      -o "$dir.exe" "$dir" 2>>"$WORK/$name/build.txt" || say "$name: qpk build of $(basename "$dir") failed"
  done
}

# run_updater EXE CAPTION: the start message, the three pages, exit 1.
run_updater() {
  play <<EOF
start u $(winpath "$1")
box
answer OK
caption $2
page
$(run_update)
page
press 完了
exit u
EOF
}

install_game

# --- The plain rule.
base_pair plain
file "$WORK/plain/new/DATA/SCRIPT.DAT" 5000 SCRIPT '2021-02-03 04:05:06 UTC'
file "$WORK/plain/new/GAME.EXE" 31000 game '2021-02-03 04:05:07 UTC'
file "$WORK/plain/new/表/ソ.DAT" 700 new '2021-02-03 04:05:08 UTC'
file "$WORK/plain/new/ソ/表.DAT" 800 new '2021-02-03 04:05:09 UTC'
file "$WORK/plain/old/OLD.DAT" 100 old
touch -d '2022-01-01 UTC' "$WORK/plain/new/DATA/SCRIPT.DAT" "$WORK/plain/new/ソ/VOICE.DAT"
diff_and_build plain --version 1.10
install_old plain
run_updater "$WORK/plain/update.exe" '試験ゲーム アップデータ 1.10'
check_pair plain

# --- The u rule, SETUP.INI among the entries.
base_pair urule
setup_file "$WORK/urule/new/SETUP.INI" 'DiskCheckFile2=DISK2.ID'
touch -d '2021-03-01 UTC' "$WORK/urule/new/SETUP.INI"
file "$WORK/urule/new/DATA/SCRIPT.DAT" 6000 script '2021-03-01 UTC'
file "$WORK/urule/new/表/TABLE.DAT" 1000 TABLE '2021-03-01 UTC'
diff_and_build urule --version 1.20 --rule u
install_old urule
run_updater "$WORK/urule/update.exe" '試験ゲーム アップデータ 1.20'
check_pair urule

# --- Twenty changed files and two of one member name: two updates, run in
# order.
base_pair split
for i in $(seq -w 1 20); do
  file "$WORK/split/old/DATA/F$i.DAT" 300 "old $i"
  file "$WORK/split/new/DATA/F$i.DAT" 300 "new $i" '2021-04-01 UTC'
done
file "$WORK/split/new/ソ/F01.DAT" 400 'the other F01' '2021-04-01 UTC'
diff_and_build split --version 1.30 --split
install_old split
run_updater "$WORK/split/update-1.exe" '試験ゲーム アップデータ 1.30'
run_updater "$WORK/split/update-2.exe" '試験ゲーム アップデータ 1.30'
check_pair split
