# needs: small-drive
# A save file kept under the d rule on a drive with no space left (a full
# 1 MiB drive E: holds the save data): it keeps its bytes and gets the
# time of the run, since it is only touched, and the update completes.
install_game
small_drive e 1m
registry 'Software\TestSoft\TestGame' DataPath sz 'E:\Save'
put 'E:\Save\DATA\SLOT1.DAT' 'the player'"'"'s own save' '2019-06-01 UTC'
dd if=/dev/zero of="$(unix_of 'E:\BALLAST.BIN')" bs=4k 2>/dev/null || true
play <<EOF2
$(open_wizard touch)
$(run_update)
page
press 完了
exit u
EOF2
list_files 'C:\Game' 'E:\Save'
