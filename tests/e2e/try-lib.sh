# qpk try held against the real updater, for the try scenarios (sourced
# after e2e-lib.sh, bash).  Each case predicts an updater's run on the
# installation in the prefix, with the native qpk on the prefix's files
# through their host paths and with qpk.exe under Wine on C:\..., then
# plays the updater through its wizard as the prediction assumes and holds
# what happened against the prediction (try-compare.py).  The transcript
# gets the prediction in short and one line per comparison.
#
#   try_case NAME UPDATER [OPTION...]
#       UPDATER: a host path (an updater; an archive or an update folder
#       with --as-run EXE, the updater the folder was built into)
#       --data                 the registry's DataPath (TRY_DATA) is given
#       --mode N               InstMode (1 when not given)
#       --cd N=HOSTDIR         the contents of disk N, which D: shows
#       --assumed-boxes N      the first N boxes of the run are what the
#                              prediction assumes away (the running game)
#       --before F, --after-start F, --after-opening F
#                              driver lines around the run (try-compare.py)
#       --as-run EXE           the updater to run, when UPDATER is no updater
#       --no-run               predict and compare the predictions only
#   TRY_INSTALL   the installation (C:\Game when not set)
#   TRY_DATA      the save data's folder (C:\Save when not set)
#   E2E_QPK_EXE   qpk.exe
# A case's files (the predictions, the run) are in TRY_DIR afterwards.
TRY_COMPARE=$E2E_SOURCE/try-compare.py

try_drives() {
  local d
  for d in "$WINEPREFIX"/dosdevices/?:; do
    [ -e "$d" ] && printf '%s=%s\n' "$(basename "$d" | tr -d :)" "$(readlink -f "$d")"
  done
}

try_case() {
  local name=$1 update=$2
  shift 2
  TRY_CASES=$((${TRY_CASES:-0} + 1))
  # The case's files, by its number (a name may hold what paths cannot).
  TRY_DIR=$WORK/try/$TRY_CASES
  local dir=$TRY_DIR inst_win=${TRY_INSTALL:-'C:\Game'} data_win=${TRY_DATA:-'C:\Save'}
  local inst data run=$update assumed=0 play=1 native_status=0 wine_status=0
  inst=$(unix_of "$inst_win")
  data=$(unix_of "$data_win")
  local native=("$E2E_QPK" try "$update" --install "$inst")
  local wine=(wine "$E2E_QPK_EXE" try "$(winpath "$update")" --install "$inst_win")
  local pairs=("$inst=$inst_win") roots=("$inst") hooks=() mode=1
  while [ $# -gt 0 ]; do
    case $1 in
      --data) native+=(--data "$data"); wine+=(--data "$data_win"); pairs+=("$data=$data_win")
        roots+=("$data") ;;
      --mode) mode=$2; shift ;;
      --cd) native+=(--cd "$2"); wine+=(--cd "${2%%=*}=$(winpath "${2#*=}")")
        pairs+=("${2#*=}=$(winpath "${2#*=}")") ;;
      --assumed-boxes) assumed=$2; shift ;;
      --before | --after-start | --after-opening) hooks+=("$1" "$2"); shift ;;
      --as-run) run=$2; shift ;;
      --no-run) play= ;;
    esac
    shift
  done
  native+=(--mode "$mode" --json)
  wine+=(--mode "$mode" --json)
  rm -rf "$dir"
  mkdir -p "$dir"
  say "-- $name"
  python3 "$TRY_COMPARE" snapshot "$dir/before.json" "${roots[@]}"
  "${native[@]}" >"$dir/native.json" 2>"$dir/native.err" || native_status=$?
  "${wine[@]}" >"$dir/wine.json" 2>"$dir/wine.err" || wine_status=$?
  if ! python3 -c 'import json, sys; json.load(open(sys.argv[1])); json.load(open(sys.argv[2]))' \
       "$dir/native.json" "$dir/wine.json" 2>/dev/null; then
    say "no prediction (native $native_status, qpk.exe $wine_status): $(head -c 300 "$dir/native.err" "$dir/wine.err" | tr '\n' ' ')"
    return
  fi
  python3 "$TRY_COMPARE" summary "$dir/wine.json" >>"$TRANSCRIPT"
  [ "$native_status" = "$wine_status" ] || say "exit status: native $native_status, qpk.exe $wine_status"
  python3 "$TRY_COMPARE" snapshot "$dir/after-try.json" "${roots[@]}"
  # A difference is a line of the transcript; the scenario goes on.
  python3 "$TRY_COMPARE" unchanged "$dir/before.json" "$dir/after-try.json" >>"$TRANSCRIPT" || true
  python3 "$TRY_COMPARE" same "$dir/native.json" "$dir/wine.json" "${pairs[@]}" >>"$TRANSCRIPT" || true
  [ -n "$play" ] || return 0
  mkdir -p "$dir/members"
  "$E2E_QPK" extract "$run" "$dir/members" >/dev/null
  python3 "$TRY_COMPARE" script "$dir/wine.json" "$(winpath "$run")" "${hooks[@]}" >"$dir/play.txt"
  wine "$E2E_BIN/e2e_driver.exe" "$(winpath "$dir/play.txt")" >"$dir/run.txt" 2>"$dir/run.err" ||
    echo "driver exit status $?" >>"$dir/run.txt"
  python3 "$TRY_COMPARE" snapshot "$dir/after.json" "${roots[@]}"
  # shellcheck disable=SC2046
  python3 "$TRY_COMPARE" outcome "$dir/wine.json" "$dir/run.txt" "$dir/before.json" \
    "$dir/after.json" "$dir/members" $(try_drives) --assumed-boxes "$assumed" >>"$TRANSCRIPT" || true
}

# make_update NAME [BUILD_OPTION...] <<'EOF'
# [UPDATE] section lines (UTF-8; the [SETUP] of the test game goes first)
# EOF
# An update folder $WORK/updates/NAME with UPDATE.INI (Shift-JIS, CR LF)
# and one member per word of MEMBERS ("PATH" or "PATH@SECONDS": its first
# line "NAME from the update", its last-write time SECONDS since 1970,
# fractions allowed, or the member time), built by the native qpk build
# into $WORK/updates/NAME.exe.  SETUP_EXTRA: lines for [SETUP].
make_update() {
  local name=$1 folder=$WORK/updates/$1 m path
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  { printf '[SETUP]\nCompanyName=TestSoft\nGameTitle=試験ゲーム\nGameClass=TestGameWindow\nGameDir=TestGame\n%s[UPDATE]\n' \
      "${SETUP_EXTRA:-}"; cat; } | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$folder/UPDATE.INI"
  for m in ${MEMBERS:-}; do
    [ "$m" != "${m#*@}" ] || m+=@$MEMBER_TIME
    path=$folder/${m%%@*}
    mkdir -p "$(dirname "$path")"
    printf '%s from the update\n' "$(basename "${m%%@*}")" >"$path"
    touch -d "@${m#*@}" "$path"
  done
  mkdir -p "$WORK/empty-path"
  env -i PATH="$WORK/empty-path" "$E2E_QPK" build --quiet --stub "$E2E_STUB" "$@" \
    -o "$WORK/updates/$name.exe" "$folder" 2>"$WORK/updates/$name.err" ||
    say "qpk build of $name failed: $(head -c 300 "$WORK/updates/$name.err")"
}

# reset_game: the test game's files as install_game left them: C:\Game
# with its SETUP.INI alone, C:\Save empty.
reset_game() {
  rm -rf "$(unix_of 'C:\Game')" "$(unix_of 'C:\Save')"
  mkdir -p "$(unix_of 'C:\Save')"
  setup_ini "$(unix_of 'C:\Game')/SETUP.INI"
}
