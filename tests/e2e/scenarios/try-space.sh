# needs: small-drive
# qpk try against the real updater where space runs short, on the space
# scenario's drive (E:, 1 MiB): the drive full, where RequiredDiskSpace
# stops the run on the shortage page; the same with space freed; and a
# member larger than what the drive has left, after the start's check
# passed; and a save file kept on a full drive, which is only touched.
# Then the d rule over a writable and a read-only save file: Wine run as
# root opens a read-only file for writing, which Windows refuses, so the
# read-only one is also bound read-only in the scenario's own mount
# namespace (the one its small drive needs) to refuse as Windows does.
# Each case as in the try scenario (try-lib.sh).
source "$E2E_SOURCE/try-lib.sh"

small_drive e 1m
install_game 'E:\Game'
TRY_INSTALL='E:\Game'
put 'E:\Game\GAME.DAT' 'GAME.DAT as installed' '2019-06-01 UTC'
dd if=/dev/zero of="$(unix_of 'E:\BALLAST.BIN')" bs=4k 2>/dev/null || true
try_case 'space: the drive full: the shortage page, Abort' "$E2E_BIN/space.exe"
rm "$(unix_of 'E:\BALLAST.BIN')"
try_case 'space: space freed: the update completes' "$E2E_BIN/space.exe"

# Two MB of member on a drive of one: the start's check asks for 100 bytes.
big=$WORK/updates/big
mkdir -p "$big"
printf '[SETUP]\nCompanyName=TestSoft\nGameTitle=試験ゲーム\nGameClass=TestGameWindow\nGameDir=TestGame\n[UPDATE]\nRequiredDiskSpace=100\nUpdateFile00=A.DAT\nUpdateFile01=BIG.DAT\nUpdateFile02=C.DAT\n' |
  sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$big/UPDATE.INI"
echo 'A.DAT from the update' >"$big/A.DAT"
echo 'C.DAT from the update' >"$big/C.DAT"
head -c 2000000 /dev/zero >"$big/BIG.DAT"
"$E2E_QPK" build --quiet --stub "$E2E_STUB" -o "$big.exe" "$big" 2>"$big.err" || say "qpk build of big failed"
try_case 'a member larger than the space left' "$big.exe"

# The save data on the full drive, the game on C:.
rm -rf "$(unix_of 'E:\Game')"
install_game
registry 'Software\TestSoft\TestGame' DataPath sz 'E:\Save'
TRY_INSTALL='C:\Game' TRY_DATA='E:\Save'
put 'E:\Save\DATA\SLOT1.DAT' 'the player'"'"'s own save' '2019-06-01 UTC'
dd if=/dev/zero of="$(unix_of 'E:\BALLAST.BIN')" bs=4k 2>/dev/null || true
try_case 'touch: a save file kept on a full drive' "$E2E_BIN/touch.exe" --data

# The d rule both ways over existing save files: a writable one is touched,
# a read-only one refuses the touch and stays as it was.
registry 'Software\TestSoft\TestGame' DataPath sz 'C:\Save'
TRY_DATA='C:\Save'
MEMBERS="DW.DAT DR.DAT" make_update saves <<'EOF'
UpdateFile00=d,DW.DAT
UpdateFile01=d,DR.DAT
EOF
put 'C:\Save\DW.DAT' 'a save' '2019-06-01 UTC'
put 'C:\Save\DR.DAT' 'a read-only save' '2019-06-01 UTC'
read_only=$(unix_of 'C:\Save\DR.DAT')
chmod a-w "$read_only"
mount --bind "$read_only" "$read_only"
mount -o remount,ro,bind "$read_only"
try_case 'save data: a writable save file touched, a read-only one left' "$WORK/updates/saves.exe" --data
