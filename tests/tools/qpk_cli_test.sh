#!/usr/bin/env bash
# The qpk tool as a user meets it: exit statuses, messages on stderr, the
# listing's fields, time stamps kept, damaged archives refused without a
# partial file.  QPK names the command to test (the native binary, or the
# Windows one through the Wine runner).
set -uo pipefail
QPK=${QPK:?QPK must name the qpk command}
source "$(dirname "$0")/cli-lib.sh"

mkdir in
printf 'hello, world\n%.0s' $(seq 1 200) > in/game.dat
head -c 3000 /dev/urandom > in/Random.bin
: > in/empty.txt
touch -d '2001-02-03 04:05:06.1234567 UTC' in/game.dat

check "pack" 0 $QPK pack -o a.qpk in/game.dat in/Random.bin in/empty.txt
check "list" 0 $QPK list a.qpk
tr -d '\r' < out.txt | tail -n +2 > list.txt
expect "a header line names the columns" test "$(tr -d '\r' < out.txt | head -1)" = $'name\tsize\tstored\tkind\ttime\ttime_utc'
expect "three members in order" test "$(cut -f1 list.txt | tr '\n' ' ')" = "GAME.DAT RANDOM.BIN EMPTY.TXT "
expect "text compressed" grep -q $'^GAME.DAT\t2600\t[0-9]*\tcompressed\t' list.txt
expect "random stored plain" grep -q $'^RANDOM.BIN\t3000\t3000\tplain\t' list.txt
expect "time as FILETIME and UTC" grep -q $'^GAME.DAT\t.*\t126256467061234567\t2001-02-03T04:05:06.1234567Z$' list.txt

check "list --json" 0 $QPK list --json a.qpk
expect "--json: the archive" test "$(json out.txt 'd["archive"]')" = a.qpk
expect "--json: the members in order" test "$(json out.txt '" ".join(m["name"] for m in d["members"])')" = "GAME.DAT RANDOM.BIN EMPTY.TXT"
expect "--json: the fields of the listing" test "$(json out.txt 'list(d["members"][1].values())')" = "['RANDOM.BIN', 3000, 3000, 'plain', $(cut -f5 list.txt | sed -n 2p), '$(cut -f6 list.txt | sed -n 2p)']"
expect "--json: the time as ticks and as UTC" test "$(json out.txt 'd["members"][0]["time"], d["members"][0]["time_utc"]')" = "(126256467061234567, '2001-02-03T04:05:06.1234567Z')"

check "extract all" 0 $QPK extract a.qpk out
expect "game extracted" cmp -s in/game.dat out/GAME.DAT
expect "random extracted" cmp -s in/Random.bin out/RANDOM.BIN
expect "empty extracted" test -f out/EMPTY.TXT -a ! -s out/EMPTY.TXT
expect "time kept" test "$(stat -c %y out/GAME.DAT)" = "$(stat -c %y in/game.dat)"
check "extract one, any case" 0 $QPK extract a.qpk one random.bin
expect "only the named member" test "$(ls one)" = "RANDOM.BIN"
check "extract unknown member" 1 $QPK extract a.qpk one NONE.DAT
expect "unknown member named" grep -q 'NONE.DAT: no such member' err.txt

check "store level" 0 $QPK pack -0 -o plain.qpk in/game.dat
check "list stored" 0 $QPK list plain.qpk
expect "stored plain" grep -q $'GAME.DAT\t2600\t2600\tplain' out.txt
check "fast level" 0 $QPK pack -1 -o fast.qpk in/game.dat
check "extract fast" 0 $QPK extract fast.qpk fast
expect "fast round trip" cmp -s in/game.dat fast/GAME.DAT

# A double-byte name whose second byte is a backslash (ソ is 0x83 0x5C in
# code page 932, in which qpk.exe gets its arguments) is one member name.
mkdir sj && printf s > "sj/ソ.DAT"
check "pack a double-byte name" 0 $QPK pack -o sj.qpk "sj/ソ.DAT"
check "list --json of a double-byte name" 0 $QPK list --json sj.qpk
expect "--json: the name in UTF-8" test "$(json out.txt 'd["members"][0]["name"]')" = "ソ.DAT"
check "extract a double-byte name" 0 $QPK extract sj.qpk sjout
expect "double-byte name kept whole" test "$(ls sjout)" = "ソ.DAT"

# Threads: the same archive from one thread and from three, for a member
# of several blocks; in a pipe no progress, only the summary line, and
# with --quiet nothing at all.
seq 1 150000 > in/numbers.txt
check "pack -j 1" 0 $QPK pack -j 1 -o j1.qpk in/numbers.txt in/Random.bin
expect "pipe: one summary line" test "$(wc -l < err.txt)" = 1
expect "pipe: no progress" test -z "$(grep '%,' err.txt)"
check "pack -j 3 --quiet" 0 $QPK pack -j 3 --quiet -o j3.qpk in/numbers.txt in/Random.bin
expect "quiet: nothing on stderr" test ! -s err.txt
expect "same archive for 1 and 3 threads" cmp -s j1.qpk j3.qpk
check "extract the threaded archive" 0 $QPK extract j3.qpk threads
expect "threaded round trip" cmp -s in/numbers.txt threads/NUMBERS.TXT
check "pack -j 0" 2 $QPK pack -j 0 -o j0.qpk in/numbers.txt

printf x > in/ABCDEFGHIJ.TXTX
check "name over 14 bytes" 1 $QPK pack -o long.qpk in/ABCDEFGHIJ.TXTX
expect "long name: file named" grep -q 'ABCDEFGHIJ.TXTX: member name longer than 14 bytes' err.txt
expect "long name: no archive" test ! -e long.qpk
mkdir other && printf y > other/GAME.DAT
check "duplicate name" 1 $QPK pack -o dup.qpk in/game.dat other/GAME.DAT
expect "duplicate: file named" grep -q 'other/GAME.DAT: duplicate member name GAME.DAT' err.txt
check "missing input" 1 $QPK pack -o miss.qpk in/nothing.dat
expect "missing input: the system's reason" grep -q 'in/nothing.dat: cannot open the file: no such file' err.txt
expect "missing input: no archive, no temporary" test -z "$(ls miss.qpk* 2>/dev/null)"

# One convention for every verb: 2 for a command line that cannot run, with
# a line naming the verb; 1 for an input that is missing or is not what
# the verb reads, with the reason; --help on stdout with 0.
check "no arguments" 2 $QPK
check "unknown verb" 2 $QPK frobnicate
expect "unknown verb named" grep -q "^qpk: unknown command 'frobnicate'" err.txt
check "pack without output" 2 $QPK pack in/game.dat
expect "missing option named" grep -q '^qpk: pack: --output is required' err.txt
check "pack unknown option" 2 $QPK pack --frob -o x.qpk in/game.dat
check "extract without folder" 2 $QPK extract a.qpk
check "list two archives" 2 $QPK list a.qpk a.qpk
check "help" 0 $QPK --help
expect "help lists the verbs" grep -q '^  pack ' out.txt
for verb in pack list extract check try; do
  check "$verb --help" 0 $QPK $verb --help
  expect "$verb --help shows its usage" grep -q "^Usage: qpk $verb" out.txt
  expect "$verb --help: nothing on stderr" test ! -s err.txt
  # Option settings belong in code: one glued into a help text shows there.
  expect "$verb --help: no code in its texts" sh -c '! grep -q -- "->" out.txt'
done
check "version" 0 $QPK --version
check "list a missing file" 1 $QPK list in/nothing.qpk
expect "missing file: the system's reason" grep -q 'nothing.qpk: cannot read the archive: no such file' err.txt
check "list a file that is not an archive" 1 $QPK list in/game.dat
expect "not an archive: said so" grep -q 'game.dat: not an archive' err.txt
# An archive over what an updater can carry is refused for its size before
# it is mapped (a 32-bit qpk.exe could not map it, and would say so).
printf 'QPK\0' > huge.qpk && truncate -s 2200000000 huge.qpk
for args in "list huge.qpk" "extract huge.qpk hugeout" "check huge.qpk"; do
  check "${args%% *} an archive over 2 GB" 1 $QPK $args
  expect "${args%% *} over 2 GB: the size said" grep -q 'huge.qpk: an archive larger than 2 GB, more than an updater can carry' err.txt
done
rm -f huge.qpk
# Extract gives a member's mapped pages back once it is written; a member
# read again after that (named twice, so also decoded ahead as the next
# one) still comes out whole.
seq 1 40000 > in/count.txt && head -c 100000 /dev/urandom > in/noise.bin
check "pack members of many pages" 0 $QPK pack -o pages.qpk in/count.txt in/noise.bin
check "extract members again after their pages went" 0 $QPK extract pages.qpk pages count.txt noise.bin COUNT.TXT NOISE.BIN
expect "the member read again whole" cmp -s in/count.txt pages/COUNT.TXT
expect "the plain member read again whole" cmp -s in/noise.bin pages/NOISE.BIN
check "pack a folder" 1 $QPK pack -o folder.qpk in
expect "pack a folder: what to do instead" grep -q 'in: is a folder: name the files to pack, or make an updater from the update folder with qpk build' err.txt
expect "pack a folder: no archive" test ! -e folder.qpk
check "two levels" 2 $QPK pack -9 -0 -o two.qpk in/game.dat
expect "two levels: no archive" test ! -e two.qpk

# Damaged archives: every truncation and a few field changes give status 1,
# one line on stderr naming the archive, and no file in the target folder.
size=$(stat -c %s a.qpk)
for n in 0 1 15 16 17 100 $((size / 2)) $((size - 1)); do
  head -c $n a.qpk > cut.qpk
  check "truncated to $n" 1 $QPK extract cut.qpk cutout
  expect "truncated to $n: one line" test "$(wc -l < err.txt)" = 1
  expect "truncated to $n: nothing written" test -z "$(ls cutout 2>/dev/null)"
done
cp a.qpk bad.qpk; printf '\xff\xff\xff\xff' | dd of=bad.qpk bs=1 seek=8 conv=notrunc 2>/dev/null
check "index offset past the end" 1 $QPK list bad.qpk
expect "reason given" grep -q 'bad.qpk: damaged archive: index offset outside the archive' err.txt
cp a.qpk bad.qpk; printf '\x00\x00\x00\x10' | dd of=bad.qpk bs=1 seek=12 conv=notrunc 2>/dev/null
check "entry count too large" 1 $QPK list bad.qpk

# qpk check: one line per finding, FILE: KEY: error|warning: message, then
# a summary line; status 1 when an error is found (with --strict also a
# warning), 0 otherwise; an update folder finds each file at its entry's
# path.
lines() { tr -d '\r' < out.txt; }
setup='[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameClass=C\r\nGameDir=D\r\n'
# An installation's SETUP.INI: every key the updater requires.
installed='[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameDir=D\r\nGameExe=G.EXE\r\nUninstExe=U.EXE\r\nSetupBmp=A.BMP\r\nInstallSelects=0\r\nShortcuts=0\r\n'
mkdir -p upd/SOUND inst/SOUND
printf "$installed" > inst/SETUP.INI
printf "$setup"'[UPDATE]\r\nRequiredDiskSpace=2\r\nUpdateFile00=GAME.DAT\r\nUpdateFile01=SOUND\\BGM.WAV\r\n' > upd/UPDATE.INI
printf g > upd/GAME.DAT; printf b > upd/SOUND/BGM.WAV
check "check a folder" 0 $QPK check upd
expect "folder: the note" grep -q "^upd: UpdateFile01: note: 'SOUND' must already exist in the installation" out.txt
expect "folder: the summary" test "$(lines | tail -1)" = "upd: 2 entries, 0 copies, 2 members: no problems found, 1 note"
check "check --strict: a note never fails" 0 $QPK check --strict upd
check "check --json" 0 $QPK check --json upd
expect "--json: the finding's fields" test "$(json out.txt 'd["findings"][0]["rule"], d["findings"][0]["severity"], d["findings"][0]["file"], d["findings"][0]["key"]')" = "('folder-in-name', 'note', 'upd', 'UpdateFile01')"
expect "--json: the counts" test "$(json out.txt 'd["errors"], d["warnings"], d["notes"], d["entries"], d["copies"], d["members"]')" = "(0, 0, 1, 2, 0, 2)"
check "check --install" 0 $QPK check upd --install inst
expect "--install: a clean check is its summary" test "$(lines)" = "upd: 2 entries, 0 copies, 2 members: no problems found"
printf "$setup"'[UPDATE]\r\nUpdateFile00=GAME.DAT,OTHER.DAT\r\n' > bad.ini
check "check a script with an error" 1 $QPK check bad.ini upd/GAME.DAT
expect "the error line" grep -q "^bad.ini: UpdateFile00: error: 'OTHER.DAT' after the name 'GAME.DAT' is never read" out.txt
printf '[SETUP]\r\nCompanyName=Co\r\nGameTitle=T\r\nGameClass=C\r\n[UPDATE]\r\nUpdateFile00=GAME.DAT\r\n' > nodir.ini
check "check --json of a script with an error" 1 $QPK check --json nodir.ini
expect "--json: a Japanese message in UTF-8" test "$(json out.txt 'd["findings"][0]["message"]')" = 'required [SETUP] key is missing or empty: the updater stops at start with "SETUP : GameDir キーが存在しません"'
expect "--json: nothing on stderr" test ! -s err.txt
mkdir u8 && printf '[SETUP]\nCompanyName=Co\nGameTitle=星の庭\nGameClass=C\nGameDir=D\n[UPDATE]\nUpdateFile00=GAME.DAT\n' > u8/UPDATE.INI
printf g > u8/GAME.DAT
check "check --json of a UTF-8 folder" 0 $QPK check --json u8
expect "--json: converted, a note" test "$(json out.txt 'd["findings"][0]["rule"], d["findings"][0]["severity"], d["notes"], d["warnings"]')" = "('script-converted', 'note', 1, 0)"
check "check --strict of a UTF-8 folder: a note never fails" 0 $QPK check --strict u8
check "check a file that is no script" 1 $QPK check in/game.dat
expect "no script: said so" grep -q 'game.dat: not an update script' err.txt
expect "no script: no findings" test ! -s out.txt
check "check a missing file" 1 $QPK check none.ini
check "check a folder and files" 2 $QPK check upd in/game.dat
check "check without input" 2 $QPK check
check "check with a missing --setup" 1 $QPK check upd --setup none.ini
check "check --rules" 0 $QPK check --rules
expect "rules listed with severity" grep -q '^error    member-missing ' out.txt
check "check --rules --markdown" 0 $QPK check --rules --markdown
expect "rules as table rows" grep -q '^| `member-missing` | error | ' out.txt
check "check --markdown without --rules" 2 $QPK check --markdown upd

# --install: the update predicted on the installation.  A folder it lacks
# is an error, a u member older than the installed file a warning with
# both times; without --install the same sub-folder is only a note.
mkdir -p cupd/OMAKE cinst
printf "$installed" > cinst/SETUP.INI
printf "$setup"'[UPDATE]\r\nUpdateFile00=u,OLD.DAT\r\nUpdateFile01=OMAKE\\EXTRA.DAT\r\n' > cupd/UPDATE.INI
printf new > cupd/OLD.DAT; printf extra > cupd/OMAKE/EXTRA.DAT
printf installed > cinst/OLD.DAT
touch -d '2020-01-01 00:00:00 UTC' cupd/OLD.DAT
touch -d '2021-01-01 00:00:00.5 UTC' cinst/OLD.DAT
check "check --install: errors found" 1 $QPK check cupd --install cinst
expect "--install: the missing folder" grep -q "^cupd: UpdateFile01: error: 'OMAKE' does not exist in the installation" out.txt
expect "--install: the older member, both times" grep -q "^cupd: UpdateFile00: warning: the installed .*OLD.DAT was written 2021-01-01T00:00:00.5000000Z, later than the member's 2020-01-01T00:00:00.0000000Z" out.txt
check "check without --install: a note" 0 $QPK check --strict cupd
expect "without --install: the note" grep -q "^cupd: UpdateFile01: note: 'OMAKE' must already exist" out.txt

# qpk try: the update predicted on an installation, writing nothing; 0
# when it would complete, 1 when it would stop or an input is bad, 2
# wrong usage.
mkdir -p tinst/SOUND tsave tupd/SOUND
printf "$installed" > tinst/SETUP.INI
printf "$setup"'UpdateMessage=T 2.0\r\n[UPDATE]\r\nUpdateFile00=GAME.DAT\r\nUpdateFile01=u,SOUND\\BGM.WAV\r\nUpdateFile02=d,SAVE.DAT\r\nUpdateFile03=SAME.DAT\r\n' > tupd/UPDATE.INI
printf 'new game' > tupd/GAME.DAT; printf bgm > tupd/SOUND/BGM.WAV; printf save > tupd/SAVE.DAT
printf same > tupd/SAME.DAT
printf 'old game' > tinst/GAME.DAT; printf 'my bgm' > tinst/SOUND/BGM.WAV; printf same > tinst/SAME.DAT
touch -d '2020-01-01 UTC' tupd/*.DAT tupd/SOUND/BGM.WAV
touch -d '2019-01-01 UTC' tinst/GAME.DAT tinst/SAME.DAT
touch -d '2021-01-01 UTC' tinst/SOUND/BGM.WAV
installation() { find tinst tsave -printf '%p %s %T@ %m\n' | sort; cat tinst/*.DAT tinst/SOUND/*; }
before=$(installation)
check "try" 0 $QPK try tupd --install tinst --data tsave
expect "try: the start message" grep -q '^box UPDATE | T 2.0 | \[OK\] icon | owner none' out.txt
expect "try: a write" grep -q '^UpdateFile00  write  .*tinst.GAME.DAT (GAME.DAT, 8 bytes' out.txt
expect "try: the newer file kept" grep -q '^UpdateFile01  keep  .*installed 2021-01-01T00:00:00.0000000Z is later than the member.s 2020-01-01' out.txt
expect "try: save data" grep -q '^UpdateFile02  write  .*tsave.SAVE.DAT' out.txt
expect "try: the same bytes" grep -q '^UpdateFile03  same' out.txt
expect "try: it completes" test "$(lines | tail -1)" = "exit 1: the update completes"
expect "try: nothing written" test "$(installation)" = "$before"
check "try --json" 0 $QPK try tupd --install tinst --data tsave --json
expect "try --json: one document" python3 -c '
import json, sys
d = json.load(open("out.txt", encoding="utf-8"))
assert [e["action"] for e in d["entries"]] == ["write", "keep", "write", "same"], d["entries"]
assert d["entries"][1]["installed_ticks"] == 132539328000000000
assert d["entries"][1]["member_time"] == "2020-01-01T00:00:00.0000000Z"
assert d["messages"][0]["text"] == "T 2.0" and d["messages"][0]["buttons"] == ["OK"]
assert d["stop"] is None and d["exit_code"] == 1 and len(d["written"]) == 3
'
printf "$setup"'[UPDATE]\r\nUpdateFile00=GAME.DAT\r\nUpdateFile01=OMAKE\\X.DAT\r\n' > tupd/UPDATE.INI
printf x > tupd/X.DAT; mkdir -p tupd/OMAKE; mv tupd/X.DAT tupd/OMAKE/
check "try: a stop" 1 $QPK try tupd --install tinst
expect "try: where it stops" grep -q '^stop: UpdateFile01: its folder does not exist' out.txt
expect "try: the boxes" test "$(grep -c '^box ' out.txt)" = 2
expect "try: what is written by then" grep -q '^written: 1' out.txt
expect "try: the exit code" test "$(lines | tail -1)" = "exit 0: the update does not complete"
expect "try: still nothing written" test "$(installation)" = "$before"
check "try without --install" 2 $QPK try tupd
check "try --cd with no disk number" 2 $QPK try tupd --install tinst --cd x=tupd
check "try a missing update" 1 $QPK try nothing --install tinst
check "try on a missing installation" 1 $QPK try tupd --install nowhere
check "try --help" 0 $QPK try --help
expect "try --help: the exit statuses" grep -q '0 when the update would complete' out.txt

# Several qpk at once, as a build's jobs or a CI's tests run them: each
# writes its temporaries into the one temporary folder and its outputs
# into one folder, and none may take another's live temporary for one a
# killed run left.  (Native only: under Wine it is slow.)
if [ -n "${QPK_CONCURRENT:-}" ]; then
  mkdir -p shared-tmp shared
  for w in $(seq 1 "$QPK_CONCURRENT"); do
    (for r in $(seq 1 8); do
       TMPDIR=$PWD/shared-tmp $QPK check tupd >/dev/null 2>"shared/err-$w-$r" || echo "check $w.$r"
       TMPDIR=$PWD/shared-tmp $QPK pack -o "shared/$w-$r.qpk" in/game.dat >/dev/null 2>>"shared/err-$w-$r" || echo "pack $w.$r"
     done) >"shared/failed-$w" &
  done
  wait
  expect "concurrent: every run succeeds" test -z "$(cat shared/failed-*)"
  cat shared/failed-* shared/err-* | head -5
  expect "concurrent: every archive written" test "$(ls shared/*.qpk | wc -l)" = $((QPK_CONCURRENT * 8))
fi

# The example update is clean as a folder, as a script with its files and
# as an archive, but for its UpdaterVersion 1.01, whose file version is
# 1.1.0.0.
if [ -n "${SRC:-}" ]; then
  ex=$SRC/examples
  clean="5 entries, 0 copies, 5 members: 0 errors, 1 warning"
  version="UpdaterVersion: warning: '1.01' is no file version of up to four numbers of at most 65535: the updater's file properties will show file version 1.1.0.0 (the text stays in its product version)"
  mkdir exinst && cp "$ex"/install/files/* "$ex/install/SETUP.INI" exinst/
  touch -d '2001-01-01 UTC' exinst/*  # older than the update's files
  check "check the example folder" 0 $QPK check "$ex/update" --setup "$ex/install/SETUP.INI" --install exinst
  expect "check the example folder: clean" test "$(lines)" = "$ex/update: $version"$'\n'"$ex/update: $clean"
  check "check the example" 0 $QPK check "$ex/update/UPDATE.INI" "$ex"/update/* --setup "$ex/install/SETUP.INI"
  expect "check the example: clean" test "$(lines | tail -1)" = "$ex/update/UPDATE.INI: $clean"
  check "pack the example" 0 $QPK pack -o example.qpk "$ex"/update/*
  check "check the example archive" 0 $QPK check example.qpk --setup "$ex/install/SETUP.INI"
  expect "check the example archive: clean" test "$(lines | tail -1)" = "example.qpk: $clean"
fi

finish
