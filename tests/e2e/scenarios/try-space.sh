# needs: small-drive
# qpk try against the real updater where space runs short, on the space
# scenario's drive (E:, 1 MiB): the drive full, where RequiredDiskSpace
# stops the run on the shortage page; the same with space freed; and a
# member larger than what the drive has left, after the start's check
# passed.  Each case as in the try scenario (try-lib.sh).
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
