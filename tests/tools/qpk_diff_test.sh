#!/usr/bin/env bash
# qpk diff as a publisher meets it: pairs of installations made here, the
# update folder it writes (files, times, the script's bytes), every refusal
# with nothing written, --split, --exclude, the text and the JSON (read by
# python3's json), the exit statuses; each written folder must pass qpk
# check against OLD.
#   QPK         the command to test (the native qpk, or qpk.exe through Wine)
#   QPK_NATIVE  when given: the native qpk, whose output QPK's must equal
#               (the text after code page 932 is read as such)
set -uo pipefail
QPK=${QPK:?QPK must name the qpk command}
source "$(dirname "$0")/cli-lib.sh"

# Text output as UTF-8 with LF: qpk.exe writes code page 932 with CR LF.
text() { if [ -n "${QPK_NATIVE:-}" ]; then iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'; else cat "$1"; fi; }
# A value of the JSON document in out.txt (a Python expression over d).
json() { PYTHONIOENCODING=utf-8 python3 -c "import json; d = json.load(open('out.txt', encoding='utf-8')); print($1)"; }
# The rules of the findings, one line.
rules() { json '" ".join(f["rule"] for f in d["findings"])'; }
nothing_written() { test -z "$(ls -d "$1" "$1"-* "$1".*qpk~ 2>/dev/null)"; }

setup_ini() {  # setup_ini FILE [COMPANY]
  printf '[SETUP]\r\nCompanyName=%s\r\nGameTitle=試験ゲーム\r\nGameDir=TestGame\r\nGameExe=GAME.EXE\r\nUninstExe=UNINST.EXE\r\nSetupBmp=SETUP.BMP\r\nInstallSelects=1\r\nInstallTitle0=通常\r\nInstallFiles0=GAME.EXE\r\nShortcuts=0\r\n' \
    "${2:-TestSoft}" | iconv -f UTF-8 -t CP932 >"$1"
}
put() {  # put FILE TEXT [DATE]
  mkdir -p "$(dirname "$1")"
  printf '%s\n' "$2" >"$1"
  touch -d "${3:-2020-01-01 00:00 UTC}" "$1"
}
# A pair under NAME: OLD and NEW alike (SETUP.INI, GAME.EXE, DATA\ and the
# folders ソ\ and 表\, whose second bytes are a backslash in code page 932).
pair() {
  rm -rf "$1"
  for side in old new; do
    mkdir -p "$1/$side"
    setup_ini "$1/$side/SETUP.INI"
    put "$1/$side/GAME.EXE" "the game"
    put "$1/$side/DATA/SCRIPT.DAT" "script 1.00"
    put "$1/$side/ソ/VOICE.DAT" "voice 1.00"
    put "$1/$side/表/TABLE.DAT" "table 1.00"
  done
}

# --- A pair with every kind of change, written and read back.
pair a
put a/new/DATA/SCRIPT.DAT "script 1.10" "2021-02-03 04:05:06.1234567 UTC"   # same size, other bytes
put a/new/GAME.EXE "the game, longer" "2021-02-03 04:05:07 UTC"                # another size
put a/new/表/ソ.DAT "a new file" "2021-02-03 04:05:08 UTC"                    # new, double-byte names
put a/old/OLD.TXT "gone in 1.10"                                               # removed
touch -d '2022-01-01 UTC' a/new/ソ/VOICE.DAT                                    # only its time differs
check "diff" 0 $QPK diff a/old a/new -o a/out --version 1.10
expect "diff: the entries, in path order" test "$(text out.txt | grep '^  UpdateFile')" = "$(printf '%s\n' \
  '  UpdateFile00=DATA\SCRIPT.DAT  changed, 12 bytes' '  UpdateFile01=GAME.EXE  changed, 17 bytes' \
  '  UpdateFile02=表\ソ.DAT  new, 11 bytes')"
expect "diff: the removed file, with what it means" \
  grep -q "^OLD.TXT: warning: in OLD, not in NEW: the updater deletes no file" <(text out.txt)
expect "diff: the summary" test "$(text out.txt | tail -1)" = \
  "qpk diff: 3 files to write (2 changed, 1 new), 1 removed, 3 unchanged; written to a/out"
expect "diff: the files and nothing else" test "$(cd a/out && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = \
  "./DATA/SCRIPT.DAT ./GAME.EXE ./UPDATE.INI ./表/ソ.DAT "
for f in DATA/SCRIPT.DAT GAME.EXE 表/ソ.DAT; do
  expect "diff: $f as NEW has it" cmp -s "a/new/$f" "a/out/$f"
  expect "diff: $f with NEW's time" test "$(stat -c %y "a/out/$f")" = "$(stat -c %y "a/new/$f")"
done
expect "diff: the script, Shift-JIS with CR LF" cmp -s a/out/UPDATE.INI <(printf '%s\r\n' '[SETUP]' \
  'CompanyName=TestSoft' 'GameTitle=試験ゲーム' 'GameClass=試験ゲーム' 'GameDir=TestGame' 'UpdaterVersion=1.10' \
  'UpdateMessage=「試験ゲーム」を 1.10 に更新します。\nゲームを終了してから続けて下さい。' '' '[UPDATE]' \
  'RequiredDiskSpace=40' 'UpdateFile00=DATA\SCRIPT.DAT' 'UpdateFile01=GAME.EXE' 'UpdateFile02=表\ソ.DAT' |
  iconv -f UTF-8 -t CP932)
expect "diff: the script's time is its newest file's" test "$(stat -c %Y a/out/UPDATE.INI)" = "$(stat -c %Y a/out/表/ソ.DAT)"
check "check of the folder against OLD" 0 $QPK check a/out --install a/old --setup a/old/SETUP.INI
expect "check: no problems" grep -q '3 entries, 0 copies, 3 members: no problems found' <(text out.txt)
check "diff into a folder that is not empty" 1 $QPK diff a/old a/new -o a/out
expect "refused: said why" grep -q '^a/out: error: the folder exists and is not empty' <(text out.txt)
expect "refused: the folder as it was" test "$(ls a/out | wc -l)" = 4
mkdir a/empty
check "diff into an empty folder" 0 $QPK diff a/old a/new -o a/empty --version 1.10
expect "an empty folder is used" cmp -s a/out/UPDATE.INI a/empty/UPDATE.INI

check "--json" 0 $QPK diff a/old a/new -o a/json --version 1.10 --json
expect "json: written" test "$(json 'd["written"], d["errors"], d["warnings"], d["rule"]')" = "True 0 1 plain"
expect "json: entries" test "$(json '[(e["key"], e["file"], e["member"], e["change"], e["bytes"], e["part"]) for e in d["entries"]]')" = \
  "[('UpdateFile00', 'DATA\\\\SCRIPT.DAT', 'SCRIPT.DAT', 'changed', 12, 1), ('UpdateFile01', 'GAME.EXE', 'GAME.EXE', 'changed', 17, 1), ('UpdateFile02', '表\\\\ソ.DAT', 'ソ.DAT', 'new', 11, 1)]"
expect "json: the time of an entry" test "$(json 'd["entries"][0]["time"]')" = "2021-02-03T04:05:06.1234567Z"
expect "json: removed and counts" test "$(json 'd["removed"], d["unchanged"], d["excluded"]')" = "['OLD.TXT'] 3 0"
expect "json: the part" test "$(json 'd["parts"]')" = "[{'folder': 'a/json', 'entries': 3, 'required_disk_space': 40}]"
expect "json: a finding" test "$(json 'sorted(d["findings"][0])')" = "['file', 'key', 'message', 'rule', 'severity']"
expect "json: the same folder as the text run" diff -r a/out a/json

# --- The u rule, and its refusal where NEW's file is older than OLD's.
pair u
put u/new/DATA/SCRIPT.DAT "script 1.10" "2021-01-01 UTC"
check "--rule u" 0 $QPK diff u/old u/new -o u/out --rule u --message "$(printf 'line one\nline two')"
expect "u: the entry" grep -q $'^UpdateFile00=u,DATA\\\\SCRIPT.DAT\r$' u/out/UPDATE.INI
expect "u: a line break in the message is \\n" grep -q $'^UpdateMessage=line one\\\\nline two\r$' u/out/UPDATE.INI
touch -d '2019-01-01 UTC' u/new/DATA/SCRIPT.DAT
check "--rule u, NEW older" 1 $QPK diff u/old u/new -o u/older --rule u --json
expect "u-not-newer: the finding" test "$(rules)" = "u-not-newer"
expect "u-not-newer: both times" grep -q '2019-01-01T00:00:00.0000000Z) is older than OLD.s (2020-01-01T00:00:00.0000000Z)' out.txt
expect "u-not-newer: nothing written" nothing_written u/older
check "plain rule, NEW older: written" 0 $QPK diff u/old u/new -o u/plain
# The times the updater compares are the ones qpk build stamps: here
# SOURCE_DATE_EPOCH caps NEW's later time below OLD's.
touch -d '2021-01-01 UTC' u/new/DATA/SCRIPT.DAT
check "--rule u, NEW newer but capped" 1 env SOURCE_DATE_EPOCH="$(date -d '2019-06-01 UTC' +%s)" \
  $QPK diff u/old u/new -o u/capped --rule u --json
expect "capped: u-not-newer" test "$(rules)" = "u-not-newer"
expect "capped: said so" grep -q '2019-06-01T00:00:00.0000000Z, its time capped by SOURCE_DATE_EPOCH) is older than OLD.s' out.txt

# --- Refusals: status 1, the rule, nothing written.  refused NAME RULES
# [OPTION...] diffs r/old and r/new, made by the lines before.
refused() {
  local name=$1 want=$2
  shift 2
  check "$name" 1 $QPK diff r/old r/new -o r/out --json "$@"
  expect "$name: $want" test "$(rules)" = "$want"
  expect "$name: nothing written" nothing_written r/out
}
pair r
put r/new/OMAKE/EXTRA1.DAT "a folder 1.00 lacks"
put r/new/OMAKE/SUB/EXTRA2.DAT "and one inside it"
refused "a folder OLD lacks" "folder-missing"
expect "folder-missing: names the folder and the first file" \
  test "$(json 'd["findings"][0]["file"], d["findings"][0]["message"][:60]')" = "OMAKE OLD has no folder 'OMAKE': the updater creates no folder, so"
expect "folder-missing: the count" grep -q "at 'OMAKE\\\\\\\\EXTRA1.DAT' (2 files in it)" out.txt
pair r
put r/old/OMAKE "a file where NEW has a folder"
put r/new/OMAKE/EXTRA1.DAT "in the folder"
refused "a folder where OLD has a file" "removed folder-missing"
expect "folder-missing: OLD's file named" grep -q "OLD has no folder 'OMAKE' (it has a file of that name)" out.txt
pair r
put r/new/DATA/ABCDEFGHIJ.TXTX "15 bytes"
put r/new/DATA/ABCDEFGHIJ.TXT "14 bytes: fits"
refused "a member name over 14 bytes" "name-long"
pair r
put r/new/DATA/X.DAT "one"
put r/new/ソ/x.dat "the same member, whatever the case"
refused "two files of one member" "name-collision"
expect "name-collision: both named" grep -q "'DATA\\\\\\\\X.DAT' and 'ソ\\\\\\\\x.dat' are both written from the member 'X.DAT'" out.txt
pair r
put r/new/DATA/한.DAT "no Shift-JIS name"
refused "a name with no Shift-JIS form" "name-not-sjis"
pair r
rm r/new/表/TABLE.DAT && rmdir r/new/表 && put r/new/表 "a file where OLD has a folder"
refused "a file over a folder" "file-over-folder removed"
pair r
put r/new/DOC/UPDATE.INI "a game file named like the script"
mkdir -p r/old/DOC
refused "a file named UPDATE.INI" "name-reserved"
pair r
put r/new/U "reads as the kind letter u"
refused "a name that reads as a kind letter" "name-unreadable"
pair r
put r/new/'A,B.DAT' "a comma ends the field"
refused "a name with a comma" "name-unreadable"
pair r
for i in $(seq 1 17); do put "r/new/DATA/NEW$i.DAT" "new $i"; done
refused "17 entries" "too-many-entries"
expect "too-many-entries: --split named" grep -q -- '--split writes 2 updates' out.txt
pair r
refused "nothing changed" "no-changes"
pair r
rm r/new/SETUP.INI
put r/new/NEW.DAT "new"
refused "NEW without SETUP.INI" "removed setup-missing"
pair r
sed -i '/^UninstExe/d' r/new/SETUP.INI
refused "NEW's SETUP.INI without a required key" "setup-invalid"
expect "setup-invalid: the key" grep -q 'UninstExe キーが存在しません' out.txt
pair r
printf 'SetupBmp=,\r\n' >>r/old/SETUP.INI
sed -i '/^SetupBmp=SETUP/d' r/old/SETUP.INI
refused "OLD's SETUP.INI that the updater refuses" "setup-invalid"
expect "setup-invalid: the box" grep -q 'SETUP.INI : SetupBmps エラー' out.txt
pair r
setup_ini r/new/SETUP.INI OtherSoft
refused "NEW's company differs from OLD's" "registry-name-differs"
pair r
put r/new/DATA/NEW.DAT "new"
put r/new/DATA/ABCDEFGHIJ.TXTX "15 bytes"
check "text: a refusal" 1 $QPK diff r/old r/new -o r/out
expect "text: the finding" grep -q "^DATA.ABCDEFGHIJ.TXTX: error: the member name 'ABCDEFGHIJ.TXTX' has 15 bytes, over the 14" <(text out.txt)
expect "text: nothing written" test "$(text out.txt | tail -1)" = "qpk diff: 2 files to write (0 changed, 2 new), 0 removed, 5 unchanged; 1 error, 0 warnings: nothing written"
rm r/new/DATA/ABCDEFGHIJ.TXTX
# Windows hands qpk.exe its arguments already in code page 932, a
# character it lacks turned into '?': only the native qpk can tell.
if [ -z "${QPK_NATIVE:-}" ]; then
  check "a version with no Shift-JIS form" 1 $QPK diff r/old r/new -o r/out --version "1.10 한"
  expect "the version refused" grep -q '^--version: UpdaterVersion: error' out.txt
  check "a message with no Shift-JIS form" 1 $QPK diff r/old r/new -o r/out --message "한"
  expect "the message refused" grep -q '^--message: UpdateMessage: error' out.txt
fi

# --- --split: more than 16 entries, and two files of one member, in a
# series of complete updates.
pair s
for i in $(seq -w 1 20); do put "s/old/DATA/F$i.DAT" "old $i"; put "s/new/DATA/F$i.DAT" "new $i"; done
put s/new/ソ/F01.DAT "a second F01.DAT"
check "--split" 0 $QPK diff s/old s/new -o s/out --split --version 2.1 --json
expect "split: two parts" test "$(json '[(p["folder"], p["entries"]) for p in d["parts"]]')" = "[('s/out-1', 16), ('s/out-2', 5)]"
expect "split: the member's twin in the other part" \
  test "$(json '[e["part"] for e in d["entries"] if e["member"] == "F01.DAT"]')" = "[1, 2]"
expect "split: noted" test "$(rules)" = "name-collision-split"
expect "split: each part's message" grep -q $'^UpdateMessage=「試験ゲーム」を 2.1 に更新します（2/2）。' <(iconv -f CP932 -t UTF-8 s/out-2/UPDATE.INI)
for p in 1 2; do
  check "split: part $p checks clean" 0 $QPK check s/out-$p --install s/old --setup s/old/SETUP.INI
  expect "split: part $p, no problems" grep -q 'no problems found' <(text out.txt)
done
expect "split: every file once" test "$(cd s && find out-1 out-2 -type f ! -name UPDATE.INI | sed 's|^out-[12]/||' | sort | uniq -d)" = ""
rm -rf s/out-*
check "--split, text" 0 $QPK diff s/old s/new -o s/out --split
expect "split: the order players run them in" test "$(text out.txt | tail -1)" = \
  "qpk diff: 21 files to write (20 changed, 1 new), 0 removed, 5 unchanged; written as 2 updates, each a complete update: players run them in this order: s/out-1, then s/out-2"

# --- --exclude: left out of both trees, neither shipped nor removed.
pair x
put x/new/DATA/NOTES.BAK "backup"
put x/old/SAVE/SLOT1.DAT "a save"
put x/new/SAVE/SLOT1.DAT "another save"
put x/new/DATA/SCRIPT.DAT "script 1.10"
put x/old/表/OLD.BAK "old backup"
check "--exclude" 0 $QPK diff x/old x/new -o x/out --exclude '*.bak' --exclude SAVE/'*' --json
expect "exclude: only the script" test "$(json '[e["file"] for e in d["entries"]], d["removed"], d["excluded"]')" = "['DATA\\\\SCRIPT.DAT'] [] 3"

# --- The command line.
check "no output" 2 $QPK diff a/old a/new
check "one tree" 2 $QPK diff a/old -o z
check "another rule" 2 $QPK diff a/old a/new -o z --rule o
check "diff --help" 0 $QPK diff --help
expect "help: the usage" grep -q '^Usage: qpk diff' out.txt
check "OLD missing" 1 $QPK diff nothing a/new -o z
expect "OLD missing: said so" grep -q '^qpk: nothing: cannot read the folder' err.txt
expect "OLD missing: nothing written" nothing_written z

# --- The same output from QPK and the native qpk on the same pairs.
if [ -n "${QPK_NATIVE:-}" ]; then
  for args in "a/old a/new" "s/old s/new --split" "r/old r/new --rule u" "x/old x/new --exclude *.bak"; do
    for format in text json; do
      rm -rf same-n same-w same-n-* same-w-*
      flag=; [ $format = json ] && flag=--json
      "$QPK_NATIVE" diff $args -o same-n $flag >native.txt 2>&1
      $QPK diff $args -o same-w $flag >out.txt 2>&1
      if [ $format = json ]; then tr -d '\r' <out.txt >mine.txt; else text out.txt >mine.txt; fi
      sed -i 's/same-n/same-w/g' native.txt
      expect "the same $format for $args" diff native.txt mine.txt
    done
    expect "the same folders for $args" test "$(ls -d same-n* | sed 's/same-n/same-w/')" = "$(ls -d same-w*)"
    for d in same-n same-n-1 same-n-2; do
      [ -d "$d" ] || continue
      expect "the same files in $d" diff -r "$d" "${d/same-n/same-w}"
      expect "the same times in $d" diff <(cd "$d" && find . -type f -printf '%p %T@\n' | sort) <(cd "${d/same-n/same-w}" && find . -type f -printf '%p %T@\n' | sort)
    done
  done
fi

finish
