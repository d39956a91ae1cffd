# The publisher's walk-through of README.md, its commands as the README
# shows them: the example game's 1.00 as installed in the prefix (old, the
# installation the registry names) and its 1.01 build (new), both made by
# examples/make-versions.sh; diff, check and try against the installation,
# build, a throw-away signature; then the signed updater run through its
# wizard, and try again on the updated installation, where every entry is
# "same".  The README's blocks are read from README.md here, so what it
# shows is what runs.
readme=$E2E_SOURCE/../../README.md
# readme_block MARKER: the lines of the fenced block after the comment
# "<!-- walk-through: MARKER -->".
readme_block() {
  awk -v marker="<!-- walk-through: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
# run_block MARKER: each command of the block (one a line) in the
# walk-through's folder with the tools a publisher has on PATH; the
# transcript gets the command, what qpk says (host paths and the drive's
# free bytes, which differ from machine to machine, put in words) and a
# status other than 0.  The build and the signing print sizes and digests:
# only their status counts, and the verification's verdict.
run_block() {
  local line status
  while IFS= read -r line; do
    status=0
    (cd "$walk" && PATH=$tools:$PATH eval "$line") >"$WORK/out.txt" 2>&1 || status=$?
    say "\$ $line"
    case $line in
      'qpk build'* | openssl* | 'osslsigncode sign'*) ;;
      'osslsigncode verify'*) grep '^Signature verification' "$WORK/out.txt" >>"$TRANSCRIPT" || true ;;
      *) sed -e "s|$walk/|<walk>/|g" -e 's/[0-9]* bytes free on drive [A-Z]:/N bytes free/' \
           "$WORK/out.txt" >>"$TRANSCRIPT" ;;
    esac
    [ "$status" = 0 ] || say "(exit status $status)"
  done < <(readme_block "$1")
}

source "$E2E_SOURCE/../../examples/install/install.env"
registry "$REG_KEY" InstPath sz "$INST_PATH" DataPath sz "$DATA_PATH" InstMode dword "$INST_MODE"
walk=$WORK/walk
tools=$WORK/tools
mkdir -p "$walk" "$tools" "$(unix_of "$INST_PATH")"
# qpk finds the stub beside itself, as in what a publisher unpacks.
cp "$E2E_QPK" "$tools/qpk"
cp "$E2E_STUB" "$tools/updater-stub.exe"
ln -s "$(unix_of "$INST_PATH")" "$walk/old"
"$E2E_SOURCE/../../examples/make-versions.sh" "$walk/old" "$walk/new"
mkdir -p "$(unix_of "$DATA_PATH")"

run_block 'before the update'
play <<EOF2
start u $(winpath "$walk/updater-signed.exe")
box
answer OK
caption "星の庭 アップデータ 1.1"
page
$(run_update)
page
press 完了
exit u
EOF2
run_block 'after the update'
differs=
for f in "$walk/new"/*; do
  cmp -s "$f" "$walk/old/${f##*/}" || { say "old/${f##*/} differs from new's after the update"; differs=1; }
done
[ -n "$differs" ] || say "after the update every file of old is new's"
