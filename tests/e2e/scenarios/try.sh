# qpk try against the real updater, in one Wine session: for each case
# the native qpk and qpk.exe predict the run on the installation in the
# prefix (the two predictions must be the same, paths aside, and must
# leave every byte and every time as it was), then the updater runs
# through its wizard as the prediction assumes, and what it did is held
# against the prediction file by file and box by box (try-lib.sh,
# try-compare.py).
#
# First the runs of the other scenarios that try can predict, then cases
# of their own: each rule both ways, the u rule at equal and sub-second
# differences, read-only files, a folder the installation lacks, a
# missing member, copies of other install modes, names with ソ and 表
# (second byte 0x5C), OverwriteOnly, the start-up's refusals, the update
# folder and the archive beside the updater, and the installation after
# an update, where every entry is "same".  Short space and a read-only save
# file are try-space's.
source "$E2E_SOURCE/try-lib.sh"

install_game
cd_dir=$WORK/cdrom
cdrom_drive d "$cd_dir"
# disk CONTENTS...: what D: shows, and the folder --cd gives: "ID" (the
# check file of disk 1), "movie" (MOVIE\OP.MPG), "extra" (a folder).
disk() {
  rm -rf "$cd_dir"
  mkdir -p "$cd_dir"
  local what
  for what in "$@"; do
    case $what in
      ID) echo disk1 >"$cd_dir/DISK1.ID" ;;
      movie) mkdir -p "$cd_dir/MOVIE" && echo 'the opening movie' >"$cd_dir/MOVIE/OP.MPG" ;;
      extra) mkdir -p "$cd_dir/EXTRA/SUB" && echo 'extra A' >"$cd_dir/EXTRA/A.TXT" &&
        echo 'extra B' >"$cd_dir/EXTRA/SUB/B.TXT" && touch -d '2018-05-06 UTC' "$cd_dir/EXTRA/A.TXT" ;;
    esac
  done
}
disk
hooks=$WORK/hooks
mkdir -p "$hooks"

# --- The other scenarios' runs.

full_installation() {
  reset_game
  put 'C:\Game\DATA\GAME.DAT' 'GAME.DAT as installed' '2019-06-01 UTC'
  put 'C:\Game\DATA\SCRIPT.DAT' 'SCRIPT.DAT as installed' '2019-06-01 UTC'
  put 'C:\Game\DATA\OLD.DAT' 'OLD.DAT as installed, newer than the update' '2021-06-01 UTC'
  put 'C:\Game\DATA\README.TXT' 'README.TXT as installed' '2019-06-01 UTC'
  put 'C:\Save\DATA\SLOT1.DAT' 'the player'"'"'s own save' '2019-06-01 UTC'
}
full_installation
try_case 'full: every rule, the install-mode filter' "$E2E_BIN/full.exe" --data

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj '/CN=Test Publisher' \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -h sha256 \
  -n 'Test updater' -in "$E2E_BIN/full.exe" -out "$WORK/signed.exe" >/dev/null
full_installation
try_case 'signed: the full update signed' "$WORK/signed.exe" --data

reset_game
put 'C:\Game\GAME.DAT' 'GAME.DAT as installed' '2019-06-01 UTC'
printf 'start b %s\nexit b\n' "$(updater space)" >"$hooks/second"
say "(abort: the player goes on, as try assumes; concurrent: the same update started again beside it raises the first and ends, which try assumes away)"
try_case 'abort, concurrent: the update a second copy is started beside' "$E2E_BIN/space.exe" \
  --after-opening "$hooks/second"

reset_game
put 'C:\Game\GAME.DAT' 'GAME.DAT as installed' '2019-06-01 UTC'
game=$(winpath "$E2E_BIN/e2e_game.exe")
printf 'start game %s TestGameWindow 試験ゲーム\nwindow TestGameWindow 試験ゲーム\n' "$game" >"$hooks/game"
printf 'box\nclose TestGameWindow 試験ゲーム\nexit game\nanswer OK\n' >"$hooks/game-ends"
say "(game: the box about the running game is what try assumes away; the run after it is predicted)"
try_case 'game: the update once the game has ended' "$E2E_BIN/space.exe" \
  --before "$hooks/game" --after-start "$hooks/game-ends" --assumed-boxes 1

say "(refusals: try is given the installation, so the registry's own refusals are not predicted; it names the key the updater opens)"
reset_game
rm "$(unix_of 'C:\Game')/SETUP.INI"
try_case 'refusals: no SETUP.INI' "$E2E_BIN/full.exe" --data
setup_ini "$(unix_of 'C:\Game')/SETUP.INI" SETUP-NO-UNINST.INI
try_case 'refusals: SETUP.INI without UninstExe' "$E2E_BIN/full.exe" --data
reset_game
try_case "refusals: the script's GameClass empty" "$E2E_BIN/nokey.exe"

reset_game
mkdir -p "$(unix_of 'C:\Game\GAME.DAT')"
try_case 'failures: a folder where the file goes' "$E2E_BIN/badwrite.exe"
say "(failures: a file held open by another program is not known to try)"
reset_game
disk ID
try_case 'failures: a copy whose source is not on the disk' "$E2E_BIN/cdmissing.exe" --cd "1=$cd_dir"

reset_game
disk ID movie
mkdir -p "$cd_dir/BONUS/SUB" && echo 'bonus A' >"$cd_dir/BONUS/A.TXT" && echo 'bonus B' >"$cd_dir/BONUS/SUB/B.TXT"
try_case 'cdrom: a file and a folder copied from disk 1' "$E2E_BIN/cdrom.exe" --cd "1=$cd_dir"
reset_game
disk movie
try_case 'cdrom: a disk without its check file: asked for until Cancel' "$E2E_BIN/cdrom.exe" --cd "1=$cd_dir"

say "(kill: the update killed part way is not predicted; the run it interrupts is the rules' own)"

# The links are followed by both predictions and by the run; the hidden
# system file's attributes, which try does not state, are keep's.
reset_game
keep_files
echo 'attributes C:\Game\DATA\HIDDEN.DAT HS' >"$hooks/hidden"
wine "$E2E_BIN/e2e_driver.exe" "$(winpath "$hooks/hidden")" >/dev/null 2>&1
try_case 'keep: a game file and a save file that are links, a hidden system file' "$E2E_BIN/keep.exe" --data

# --- qpk diff's update, on OLD; then the same again on the updated
# installation, where every entry is "same".
pair=$WORK/pair
for side in old new; do
  mkdir -p "$pair/$side/DATA" "$pair/$side/ソ" "$pair/$side/表"
  setup_ini "$pair/$side/SETUP.INI"
  echo 'the game' >"$pair/$side/GAME.EXE"
  echo 'voice 1.00' >"$pair/$side/ソ/VOICE.DAT"
  echo 'table 1.00' >"$pair/$side/表/TABLE.DAT"
  touch -d '2020-01-01 UTC' "$pair/$side"/* "$pair/$side"/*/*
done
echo 'the game, 1.10' >"$pair/new/GAME.EXE"
echo 'table 1.10' >"$pair/new/表/TABLE.DAT"
echo 'new in 1.10' >"$pair/new/ソ/表.DAT"
touch -d '2021-02-03 04:05:06.1234567 UTC' "$pair/new/GAME.EXE" "$pair/new/表/TABLE.DAT" "$pair/new/ソ/表.DAT"
"$E2E_QPK" diff "$pair/old" "$pair/new" -o "$pair/update" --version 1.10 >"$pair/diff.txt" 2>&1 ||
  say "qpk diff failed: $(tail -3 "$pair/diff.txt")"
"$E2E_QPK" build --quiet --stub "$E2E_STUB" -o "$pair/update.exe" "$pair/update" 2>"$pair/build.err" ||
  say "qpk build of the diff failed"
rm -rf "$(unix_of 'C:\Game')" && cp -a "$pair/old" "$(unix_of 'C:\Game')"
try_case "diff: qpk diff's update of OLD" "$pair/update.exe"
try_case "diff: the same on the updated installation: every entry same" "$pair/update.exe"

# --- Cases of their own.

# Every rule both ways, read-only files, an installed file that is the
# member already, a file an earlier entry wrote, a name in another case.
# (A read-only save file is try-space's: Wine run as root opens a read-only
# file for writing, which Windows refuses.)
MEMBERS="R.DAT N.DAT UN.DAT UO.DAT OE.DAT OA.DAT DN.DAT DE.DAT RO.DAT RN.DAT S.DAT W.DAT case.dat" \
  make_update rules <<'EOF'
UpdateFile00=R.DAT
UpdateFile01=N.DAT
UpdateFile02=u,UN.DAT
UpdateFile03=u,UO.DAT
UpdateFile04=o,OE.DAT
UpdateFile05=o,OA.DAT
UpdateFile06=d,DN.DAT
UpdateFile07=d,DE.DAT
UpdateFile08=RO.DAT
UpdateFile09=u,RN.DAT
UpdateFile10=S.DAT
UpdateFile11=W.DAT
UpdateFile12=o,W.DAT
UpdateFile13=case.dat
EOF
reset_game
put 'C:\Game\R.DAT' 'R.DAT as installed, newer' '2021-06-01 UTC'
put 'C:\Game\UN.DAT' 'UN.DAT as installed, newer' '2021-06-01 UTC'
put 'C:\Game\UO.DAT' 'UO.DAT as installed, older' '2019-06-01 UTC'
put 'C:\Game\OE.DAT' 'OE.DAT as installed' '2019-06-01 UTC'
put 'C:\Save\DE.DAT' 'a save' '2019-06-01 UTC'
put 'C:\Game\RO.DAT' 'RO.DAT as installed, read-only' '2019-06-01 UTC'
put 'C:\Game\RN.DAT' 'RN.DAT as installed, read-only and newer' '2021-06-01 UTC'
put 'C:\Game\S.DAT' 'S.DAT from the update' '2019-06-01 UTC'
put 'C:\Game\CASE.DAT' 'CASE.DAT as installed' '2019-06-01 UTC'
chmod a-w "$(unix_of 'C:\Game\RO.DAT')" "$(unix_of 'C:\Game\RN.DAT')"
(cd "$WORK/updates/rules" && "$E2E_QPK" pack -o ../rules.qpk UPDATE.INI *.DAT case.dat >/dev/null)
declare -A forms
try_case 'forms: the update folder' "$WORK/updates/rules" --data --no-run
forms[folder]=$TRY_DIR
try_case 'forms: the archive' "$WORK/updates/rules.qpk" --data --no-run
forms[archive]=$TRY_DIR
try_case 'rules: each rule both ways, read-only files, the member already there' \
  "$WORK/updates/rules.exe" --data
for form in folder archive; do
  python3 "$TRY_COMPARE" same "${forms[$form]}/wine.json" "$TRY_DIR/wine.json" 'C:\Game=C:\Game' \
    >"$WORK/forms.txt" && say "forms: the $form predicted as the updater" || cat "$WORK/forms.txt" >>"$TRANSCRIPT"
done
try_case 'rules: again on the updated installation' "$WORK/updates/rules.exe" --data

# The u rule at the tick: the member's time has half a second in it.
t=1577934245
MEMBERS="EQ.DAT@$t.5 P1.DAT@$t.5 M1.DAT@$t.5 PH.DAT@$t.5 MH.DAT@$t.5 NS.DAT@$t.5" make_update utimes <<'EOF'
UpdateFile00=u,EQ.DAT
UpdateFile01=u,P1.DAT
UpdateFile02=u,M1.DAT
UpdateFile03=u,PH.DAT
UpdateFile04=u,MH.DAT
UpdateFile05=u,NS.DAT
EOF
reset_game
for f in EQ:$t.5 P1:$t.5000001 M1:$t.4999999 PH:$t.9 MH:$t NS:$((t + 1)); do
  put "C:\\Game\\${f%%:*}.DAT" "${f%%:*}.DAT as installed" "@${f#*:}"
done
try_case 'u rule: equal, one tick later and earlier, half a second either way, the next second' \
  "$WORK/updates/utimes.exe"

# Names whose second bytes are backslashes.
MEMBERS="ソ/表.DAT 表/ソ.DAT 表/ソ表.DAT ソソ" make_update sjis <<'EOF'
UpdateFile00=ソ\表.DAT
UpdateFile01=表\ソ.DAT
UpdateFile02=u,表\ソ表.DAT
UpdateFile03=o,ソソ
EOF
reset_game
put 'C:\Game\表\ソ.DAT' 'ソ.DAT as installed' '2019-06-01 UTC'
put 'C:\Game\表\ソ表.DAT' 'ソ表.DAT as installed, newer' '2021-06-01 UTC'
mkdir -p "$(unix_of 'C:\Game\ソ')" "$(unix_of 'C:\Game\ソソ')"
try_case 'names with ソ and 表: written, kept, and a folder an o entry skips' "$WORK/updates/sjis.exe"

MEMBERS="A.DAT B.DAT C.DAT E.DAT" make_update overwrite <<'EOF'
OverwriteOnly=1
UpdateFile00=A.DAT
UpdateFile01=B.DAT
UpdateFile02=u,C.DAT
UpdateFile03=u,E.DAT
EOF
reset_game
put 'C:\Game\A.DAT' 'A.DAT as installed' '2019-06-01 UTC'
put 'C:\Game\C.DAT' 'C.DAT as installed, newer' '2021-06-01 UTC'
put 'C:\Game\E.DAT' 'E.DAT as installed, older' '2019-06-01 UTC'
try_case 'OverwriteOnly: over files only, the u rule too' "$WORK/updates/overwrite.exe"

MEMBERS="A.DAT NONE/B.DAT C.DAT" make_update nofolder <<'EOF'
UpdateFile00=A.DAT
UpdateFile01=NONE\B.DAT
UpdateFile02=C.DAT
EOF
reset_game
try_case 'a folder the installation lacks: written until then' "$WORK/updates/nofolder.exe"

MEMBERS="A.DAT" make_update nomember --force <<'EOF'
UpdateFile00=A.DAT
UpdateFile01=ZZZ.DAT
EOF
reset_game
try_case 'a member the update lacks' "$WORK/updates/nomember.exe"

MEMBERS="A.DAT" make_update copymodes <<'EOF'
UpdateFile00=A.DAT
CopyFile00=1,1:MOVIE\OP.MPG
CopyFile01=2,1:EXTRA
CopyFile02=EXTRA
EOF
reset_game
disk ID movie extra
try_case 'copies of this install mode and of another' "$WORK/updates/copymodes.exe" --cd "1=$cd_dir"

MEMBERS="A.DAT" make_update othermode <<'EOF'
UpdateFile00=2,A.DAT
CopyFile00=3,1:MOVIE
EOF
reset_game
try_case "every entry another install mode's" "$WORK/updates/othermode.exe"

MEMBERS="A.DAT" make_update copyrefused --force <<'EOF'
UpdateFile00=A.DAT
CopyFile00=X:MOVIE
EOF
reset_game
try_case 'a copy entry refused before anything is written' "$WORK/updates/copyrefused.exe"
