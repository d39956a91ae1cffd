#!/usr/bin/env bash
# qpk build as a publisher meets it, against the real stub: from a folder
# and from an archive; the refusals; the same bytes from two builds and
# from qpk.exe under Wine; the output read back by tools that share nothing
# with ours (objdump's headers and resource tree, windres's decompiled
# resources, a checksum computed here); list, extract and check of the
# updater.
#   QPK       the native qpk
#   QPK_EXE   qpk.exe, run through WINE_RUN (its stub beside it)
#   STUB      the stub (updater-stub.exe)
#   SRC       the source tree
set -uo pipefail
: "${QPK:?}" "${QPK_EXE:?}" "${WINE_RUN:?}" "${STUB:?}" "${SRC:?}"
OBJDUMP=${OBJDUMP:-i686-w64-mingw32-objdump}
WINDRES=${WINDRES:-i686-w64-mingw32-windres}
source "$(dirname "$0")/cli-lib.sh"
build() { "$QPK" build --stub "$STUB" "$@"; }

# --- Independent readers.
# The image checksum computed here: 16-bit words with the carry folded in,
# the field itself skipped, plus the length.
pe_checksum() {
  local f=$1 pe
  pe=$(od -An -tu4 -j60 -N4 "$f" | tr -d ' ')
  od -An -v -tu2 -w2 "$f" | awk -v skip=$(((pe + 88) / 2)) -v len="$(stat -c %s "$f")" '
    NR - 1 != skip && NR - 1 != skip + 1 { s += $1; s = s % 65536 + int(s / 65536) }
    END { printf "%08x\n", s % 65536 + int(s / 65536) + len }'
}
header() { "$OBJDUMP" -p "$1" | awk -v k="$2" '$1 == k { print $2; exit }'; }
# The bytes of the first resource of a type (as objdump's tree lists the
# type: "UPDATE", or "ID: 0x000005") where objdump's tree and section table
# place them in the file.
resource_bytes() {
  local f=$1 type=$2 leaf addr size base vma off
  leaf=$("$OBJDUMP" -p "$f" | awk -v t="$type" '
    /^[0-9a-f]+   Entry: / { found = index($0, t ", Value") > 0 }
    found && /Leaf: Addr/ { print; exit }')
  addr=$(sed 's/.*Addr: 0x\([0-9a-f]*\),.*/\1/' <<<"$leaf")
  size=$(sed 's/.*Size: 0x\([0-9a-f]*\),.*/\1/' <<<"$leaf")
  base=$(header "$f" ImageBase)
  read -r vma off < <("$OBJDUMP" -h "$f" | awk '$2 == ".rsrc" { print $4, $6 }')
  tail -c +$((0x$off + 0x$addr - (0x$vma - 0x$base) + 1)) "$f" | head -c $((0x$size))
}
update_resource() { resource_bytes "$1" UPDATE; }
# One resource block of windres's decompiled script, by its type comment.
rc_block() {
  "$WINDRES" -i "$1" -O rc | awk -v t="$2" '/^\/\* Type: / { on = ($0 == "/* Type: " t) } on'
}

# --- The update: the example, and a copy of it to damage.
cp -r "$SRC/examples/update" update
touch -d '2021-03-04 05:06:07 UTC' update/*
check "build from a folder" 0 build -o a.exe update
expect "the summary lists the entries" grep -q '^UpdateFile04 .*mode 2 .*EXTRA.DAT .*29 bytes' out.txt
expect "the summary gives the disk space" grep -q 'RequiredDiskSpace 65536 bytes; the update writes up to 139 bytes' out.txt
check "build --json" 0 build --json -o json.exe update
expect "--json: an entry" test "$(json out.txt 'd["entries"][4]')" = "{'key': 'UpdateFile04', 'kind': 'replace', 'rule': 'always', 'install_mode': 2, 'name': 'EXTRA.DAT', 'member': 'EXTRA.DAT', 'size': 29}"
expect "--json: disk space" test "$(json out.txt 'd["disk_space"]')" = "{'required': 65536, 'install_bytes': 139}"
expect "--json: the archive" test "$(json out.txt 'd["archive"]["packed"], d["archive"]["members"], d["archive"]["bytes"] < d["archive"]["input_bytes"]')" = "(True, 6, True)"
expect "--json: the updater" test "$(json out.txt 'd["updater"]')" = "{'path': 'json.exe', 'bytes': $(stat -c %s json.exe)}"
expect "--json: the findings (the example's UpdaterVersion 1.01)" test "$(json out.txt 'd["written"], [f["rule"] for f in d["findings"]], d["errors"], d["warnings"]')" = "(True, ['version-not-numbers'], 0, 1)"
cp out.txt native.json
# The summary's columns line up for Japanese names: a double-byte
# character takes two columns, a half-width one one.
mkdir jp && cp -p update/GAME.DAT jp/ && cp jp/GAME.DAT "jp/星の庭.DAT" && cp jp/GAME.DAT "jp/ｱｲｳ.DAT"
printf '[SETUP]\nCompanyName=C\nGameTitle=T\nGameClass=W\nGameDir=D\n[UPDATE]\nUpdateFile00=GAME.DAT\nUpdateFile01=星の庭.DAT\nUpdateFile02=ｱｲｳ.DAT\n' |
  iconv -f UTF-8 -t CP932 >jp/UPDATE.INI
check "build with Japanese names" 0 build -o jp.exe jp
expect "the size column at one display column" python3 -c '
import sys, unicodedata
width = lambda t: sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in t)
lines = [l for l in open("out.txt", encoding="utf-8") if l.startswith("UpdateFile")]
sys.exit(len(lines) != 3 or len({width(l[:l.rindex("  ")]) for l in lines}) != 1)'
check "build again" 0 build -o b.exe update
expect "two builds, the same bytes" cmp -s a.exe b.exe
cp "$STUB" other-stub.exe
check "build with a copy of the stub" 0 "$QPK" build --stub other-stub.exe -q -o c.exe update
expect "quiet: nothing on stdout" test ! -s out.txt
expect "another copy of the stub, the same bytes" cmp -s a.exe c.exe

# Read back by objdump and windres.
expect "time stamp 0 (1970)" grep -q 'Time/Date.*1970' <("$OBJDUMP" -p a.exe)
expect "checksum" test "$(header a.exe CheckSum)" = "$(pe_checksum a.exe)"
expect "the stub's checksum by the same rule (the linker's)" test "$(header "$STUB" CheckSum)" = "$(pe_checksum "$STUB")"
expect "resource directories without time stamps" test -z "$("$OBJDUMP" -p a.exe | grep 'Table: Char' | grep -v 'Time: 00000000')"
expect "dialog 101 unchanged" diff <(rc_block "$STUB" dialog) <(rc_block a.exe dialog)
expect "manifest unchanged" diff <(rc_block "$STUB" 24) <(rc_block a.exe 24)
expect "dialog 101 byte for byte" cmp -s <(resource_bytes "$STUB" 'ID: 0x000005') <(resource_bytes a.exe 'ID: 0x000005')
expect "manifest byte for byte" cmp -s <(resource_bytes "$STUB" 'ID: 0x000018') <(resource_bytes a.exe 'ID: 0x000018')
expect "the dialog's bytes were found" test "$(resource_bytes a.exe 'ID: 0x000005' | wc -c)" = 216
expect "the dialog is there" grep -q 'DIALOGEX' <(rc_block a.exe dialog)
rc_block a.exe version >version.rc
expect "version: company" grep -q 'VALUE "CompanyName", "ExampleSoft"' version.rc
expect "version: game title (UTF-16 of 星の庭)" grep -q 'VALUE "ProductName", L"\\x661f\\x306e\\x5ead"' version.rc
expect "version: updater version" grep -q 'VALUE "FileVersion", "1.01"' version.rc
expect "version: numbers" grep -q 'FILEVERSION 1, 1, 0, 0' version.rc
expect "version: Japanese, Unicode" grep -q 'VALUE "Translation", 0x411, 1200' version.rc
size=$(stat -c %s a.exe)
image=$((0x$(header a.exe SizeOfImage)))
read -r last_vma last_size < <("$OBJDUMP" -h a.exe | awk '$1 ~ /^[0-9]+$/ { v = $4; s = $3 } END { print v, s }')
expect "SizeOfImage covers the last section" test $(((0x$last_vma - 0x400000 + 0x$last_size + 4095) / 4096 * 4096)) = "$image"

# list, extract and check of the updater.
check "list the updater" 0 "$QPK" list a.exe
expect "UPDATE.INI first, then the script's order" \
  test "$(tail -n +2 out.txt | cut -f1 | tr '\n' ' ')" = "UPDATE.INI GAME.DAT SCRIPT.DAT README.TXT CONFIG.DAT EXTRA.DAT "
expect "the files' times" grep -q $'GAME.DAT\t.*\t2021-03-04T05:06:07' out.txt
check "extract the updater" 0 "$QPK" extract a.exe x
for f in update/*; do expect "extracted $(basename "$f")" cmp -s "$f" "x/$(basename "$f")"; done
check "check the updater" 0 "$QPK" check a.exe
check "list the bare stub" 1 "$QPK" list "$STUB"
expect "the stub carries no update" grep -q 'carries no update' err.txt

# From the archive: embedded as it is.
"$QPK" extract a.exe packed >/dev/null 2>&1
update_resource a.exe >embedded.qpk
check "build from the archive" 0 build -o d.exe embedded.qpk
expect "UPDATE 102 is the archive, byte for byte" cmp -s embedded.qpk <(update_resource d.exe)
expect "from the archive, the same updater" cmp -s a.exe d.exe

# Reproducible: SOURCE_DATE_EPOCH stamps the program and caps the members.
check "SOURCE_DATE_EPOCH" 0 env SOURCE_DATE_EPOCH=1600000000 "$QPK" build --stub "$STUB" -o e.exe update
expect "the program's time stamp" grep -q 'Time/Date.*Sun Sep 13 12:26:40 2020' <("$OBJDUMP" -p e.exe)
check "list" 0 "$QPK" list e.exe
expect "newer members capped" test "$(tail -n +2 out.txt | cut -f6 | sort -u)" = "2020-09-13T12:26:40.0000000Z"
check "--time" 0 build --time 2019-01-01T00:00:00Z -o f.exe update
check "list" 0 "$QPK" list f.exe
expect "one time for all" test "$(tail -n +2 out.txt | cut -f6 | sort -u)" = "2019-01-01T00:00:00.0000000Z"
check "--time as @seconds" 0 build --time @1546300800 -o g.exe update
expect "the same time either way" cmp -s f.exe g.exe
check "a bad --time" 2 build --time yesterday -o h.exe update
expect "no output" test ! -e h.exe

# qpk.exe under Wine, its stub found beside it, the same inputs: the same
# bytes, also with the files' own times (Wine's clock resolution is ours).
check "qpk.exe build" 0 $WINE_RUN "$QPK_EXE" build -o w.exe update
expect "qpk.exe and qpk write the same updater" cmp -s a.exe w.exe
check "qpk.exe build --json" 0 $WINE_RUN "$QPK_EXE" build --json -o json.exe update
expect "qpk.exe: the same document" python3 -c 'import json, sys; sys.exit(json.load(open("out.txt")) != json.load(open("native.json")))'
check "qpk.exe build --time" 0 $WINE_RUN "$QPK_EXE" build --time @1546300800 -o wt.exe update
expect "and with --time" cmp -s g.exe wt.exe

# An icon.
printf '\0\0\1\0\1\0\20\20\0\0\1\0\40\0\150\4\0\0\26\0\0\0' >icon.ico
{ printf '\50\0\0\0\20\0\0\0\40\0\0\0\1\0\40\0'; head -c 1112 /dev/zero; } >>icon.ico
check "--icon" 0 build --icon icon.ico -o i.exe update
expect "an icon" grep -q '^1 3 /\* RT_ICON' <("$WINDRES" -i i.exe -O rc)
expect "a group icon" grep -q 'Type: group icon' <("$WINDRES" -i i.exe -O rc)
expect "dialog still unchanged" diff <(rc_block "$STUB" dialog) <(rc_block i.exe dialog)
printf 'not an icon' >bad.ico
check "a bad icon" 1 build --icon bad.ico -o j.exe update
expect "no output" test ! -e j.exe

# Refusals: nothing written, the reason on stderr.
refused() {  # refused NAME PATTERN INPUT [OPTION...]
  local name=$1 pattern=$2 input=$3
  shift 3
  check "$name" 1 build "$@" -o refused.exe "$input"
  expect "$name: said why" grep -q "$pattern" err.txt
  expect "$name: nothing written" test ! -e refused.exe -a -z "$(ls | grep '~$')"
}
refused "an .exe as the archive" 'a program, not an update' a.exe
head -c 300 embedded.qpk >cut.qpk
refused "a truncated archive" 'damaged archive' cut.qpk
cp embedded.qpk flipped.qpk
printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of=flipped.qpk bs=1 seek=40 conv=notrunc 2>/dev/null
refused "a member that does not decode" 'does not decode\|damaged archive' flipped.qpk
refused "a text file" 'not an update folder or an archive' "$SRC/README.md"
refused "no such input" 'no such' nothing
STUB=nowhere.exe refused "no stub" 'cannot read the updater stub' update
STUB=cut.qpk refused "a stub that is no updater" 'not a usable updater stub' update
# The stub made a DLL (its characteristics 0x032E with the DLL bit) and a
# console program, in copies.
pe_at=$(od -An -tu4 -j60 -N4 "$STUB" | tr -d ' ')
cp "$STUB" dll-stub.exe
printf '\x2e\x23' | dd of=dll-stub.exe bs=1 seek=$((pe_at + 22)) conv=notrunc 2>/dev/null
STUB=dll-stub.exe refused "a DLL as the stub" 'not a usable updater stub: a DLL, not a program' update
cp "$STUB" console-stub.exe
printf '\x03\x00' | dd of=console-stub.exe bs=1 seek=$((pe_at + 92)) conv=notrunc 2>/dev/null
STUB=console-stub.exe refused "a console program as the stub" 'not a usable updater stub: a console program' update

cp -r update broken
sed -i 's/^GameClass=.*/GameClass=/' broken/UPDATE.INI
refused "a script with errors" 'GameClass: error' broken
check "--json of a build its findings stop" 1 build --json -o refused.exe broken
expect "--json: the findings, nothing written" test "$(json out.txt 'd["written"], d["errors"], d["findings"][0]["key"], d["findings"][0]["rule"]')" = "(False, 1, 'GameClass', 'setup-key-missing')"
expect "--json: the error line stays on stderr" grep -q 'broken: 1 error(s), 1 warning(s): nothing written' err.txt
check "--force builds it anyway" 0 build --force -o forced.exe broken
expect "--force: said so" grep -q 'built anyway' err.txt

mkdir -p clash/A clash/B
printf '[SETUP]\r\nCompanyName=C\r\nGameTitle=T\r\nGameClass=W\r\nGameDir=D\r\n[UPDATE]\r\nUpdateFile00=A\\X.DAT\r\nUpdateFile01=B\\X.DAT\r\n' >clash/UPDATE.INI
echo a >clash/A/X.DAT
echo b >clash/B/X.DAT
refused "colliding members" 'UpdateFile01: error' clash

# A UTF-8 script (here with LF line ends) is built converted: the updater
# carries the example's own Shift-JIS script, CR LF and all; qpk.exe does
# the same.  Once in an archive it can no longer be converted, and a
# character without a Shift-JIS form stops the build naming its line.
cp -rp update utf8
iconv -f CP932 -t UTF-8 update/UPDATE.INI | tr -d '\r' >utf8/UPDATE.INI
touch -r update/UPDATE.INI utf8/UPDATE.INI
check "build from a UTF-8 script" 0 build -o u.exe utf8
expect "says it converted" grep -q "^utf8: UPDATE.INI: note: UTF-8 text (first at line 1), read converted to Shift-JIS" err.txt
expect "the same updater as from the Shift-JIS script" cmp -s a.exe u.exe
expect "no temporary left" test -z "$(ls | grep '~$')"
check "qpk.exe: build from a UTF-8 script" 0 $WINE_RUN "$QPK_EXE" build -o wu.exe utf8
expect "qpk.exe: the same updater" cmp -s a.exe wu.exe
"$QPK" pack -o utf8.qpk utf8/UPDATE.INI utf8/*.DAT utf8/*.TXT 2>/dev/null
refused "a UTF-8 script in an archive" 'line 1: error: UTF-8 text, not Shift-JIS' utf8.qpk
cp -r utf8 emoji
printf 'UpdaterTitle=Hoshi \xF0\x9F\x8C\x9F\n' >>emoji/UPDATE.INI
refused "a character without a Shift-JIS form" "UpdaterTitle: error: line $(wc -l <emoji/UPDATE.INI): U+1F31F has no Shift-JIS form" emoji

cp -r update extra
echo unused >extra/NOTES.TXT
check "a file the script does not name" 0 build -o k.exe extra
expect "listed as a warning" grep -q 'NOTES.TXT: warning' err.txt
check "list" 0 "$QPK" list k.exe
expect "and not shipped" test -z "$(grep NOTES out.txt)"
refused "--strict: warnings stop the build" 'warning' extra --strict

# --install: the build's check predicts the update on an installation (the
# example installation, its files older than the update's): a folder it
# lacks stops the build, a u member older than the installed file is a
# warning.  qpk try of the built updater, natively and as qpk.exe under
# Wine: the same prediction.
mkdir inst save && cp "$SRC"/examples/install/files/* "$SRC/examples/install/SETUP.INI" inst/
touch -d '2020-01-01 UTC' inst/*
check "build --install" 0 build --install inst --data save --mode 1 -o t.exe update
expect "build --install: the same updater" cmp -s a.exe t.exe
cp -r update omake && mkdir omake/OMAKE && printf x >omake/OMAKE/X.DAT
printf 'UpdateFile05=OMAKE\\X.DAT\r\n' >>omake/UPDATE.INI
check "build without --install: a note" 0 build -o n.exe omake
expect "without --install: the note" grep -q "UpdateFile05: note: 'OMAKE' must already exist" err.txt
refused "build --install: a folder the installation lacks" \
  "UpdateFile05: error: 'OMAKE' does not exist in the installation" omake --install inst
touch -d '2022-01-01 UTC' inst/SCRIPT.DAT
check "build --install: an older u member" 0 build --install inst -o u.exe update
expect "the warning names the file and both times" \
  grep -q "UpdateFile01: warning: the installed .*SCRIPT.DAT was written 2022-01-01T00:00:00.0000000Z, later than the member's 2021-03-04T05:06:07.0000000Z" err.txt
check "build --install from the archive" 0 build --install inst -o v.exe embedded.qpk
expect "the archive's member times" \
  grep -q "UpdateFile01: warning: the installed .*SCRIPT.DAT was written 2022-01-01T00:00:00.0000000Z, later than the member's 2021-03-04T05:06:07.0000000Z" err.txt
check "try the updater" 0 "$QPK" try a.exe --install inst --data save --mode 1 --json
cp out.txt try-native.json
check "qpk.exe try" 0 $WINE_RUN "$QPK_EXE" try a.exe --install inst --data save --mode 1 --json
expect "qpk.exe predicts the same" python3 -c '
import json, sys
def seen(path):
    d = json.load(open(path, encoding="utf-8"))
    entries = [(e["key"], e["action"], e["member"], e["bytes"], e["member_ticks"],
                e["installed_ticks"]) for e in d["entries"]]
    boxes = [(m["caption"], m["text"], m["buttons"], m["icon"], m["owner"]) for m in d["messages"]]
    return entries, boxes, d["startup"]["caption"], d["exit_code"]
native, wine = seen("try-native.json"), seen("out.txt")
assert native == wine, (native, wine)
assert [e[1] for e in native[0]] == ["write", "keep", "write", "write"], native[0]
'

finish
