# Writes that keep what the old file was, as Wine shows them: a game file
# that is a symbolic link stays a link and the file it names gets the new
# bytes; a hidden system file stays hidden and system; a save file that is
# a link, kept under the d rule, is touched through the link.
install_game
keep_files
play <<EOF2
attributes C:\Game\DATA\HIDDEN.DAT HS
$(open_wizard keep)
$(run_update)
page
press 完了
exit u
attributes C:\Game\DATA\HIDDEN.DAT
EOF2
for link in 'C:\Game\DATA\LINKED.DAT' 'C:\Save\DATA\LINKSAVE.DAT'; do
  path=$(unix_of "$link")
  if [ -L "$path" ]; then say "link $link -> $(readlink "$path")"; else say "no link $link"; fi
done
list_files 'C:\Game' 'C:\Save' 'C:\Shared'
