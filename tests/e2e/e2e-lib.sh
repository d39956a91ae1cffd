# Helpers for the scenario scripts (sourced by run-scenario.sh, bash).
# A scenario sets up the prefix, plays one or more updater runs with the
# driver and lists the files it cares about; everything it prints goes to
# the transcript, which is compared with expected/NAME.txt.
#
#   e2e_session WORK BASE_PREFIX
#                             a fresh WORK with an empty TRANSCRIPT, a
#                             private prefix copied from BASE_PREFIX (made
#                             when missing) and an X display; the caller
#                             ends them with wine_stop
#   windows_version NAME      the prefix acts as that Windows (Wine's
#                             names: winxp, win7, ...); says which on stderr
#   install_game [WINDIR]     the test game's SETUP.INI in WINDIR (C:\Game),
#                             save data at C:\Save, the registry record
#   setup_ini UNIXPATH [NAME] an installed SETUP.INI from installs/NAME
#   registry [-]KEY [NAME TYPE VALUE]...
#                             import values under HKEY_CURRENT_USER\KEY
#                             (a leading - deletes the key)
#   cdrom_drive LETTER DIR    a CD-ROM drive showing the Unix folder DIR
#   small_drive LETTER SIZE   a drive on a private tmpfs of SIZE (needs the
#                             scenario's "# needs: small-drive" line)
#   put WINPATH TEXT [DATE]   a file with TEXT and a last-write time
#   play <<EOF ... EOF        one driver run; its transcript is kept
#   list_files WINDIR...      every file below: content and time
# Driver lines that most runs share, for use inside play's script:
#   $(open_wizard UPDATER [CAPTION])  start it as u, wait for the first page
#   $(run_update)                     Next, the confirmation page, Next
#   $(aborted)                        the closing box answered, exit code
#   updater NAME              Windows path of the scenario updater NAME
# Timed runs (the kill scenario, the bench):
#   play_start SCRIPT LOG     the driver on SCRIPT in the background (its
#                             process PLAY_PROCESS); play_until reads its lines
#   play_until GLOB           every driver line to LOG up to the first one
#                             that matches GLOB (status 1 when the driver
#                             ended first)
#   wine_pid WINPATH          the Linux process that runs the Windows
#                             program WINPATH in this prefix
#   now_us, sleep_until_us T  microseconds of the clock; sleep until T

MEMBER_TIME=1577934245   # 2020-01-02 03:04:05 UTC, see build-updater.sh

# Wine takes only an absolute WINEPREFIX.
e2e_session() {
  local base
  WORK=$(realpath -m "$1")
  base=$(realpath -m "$2")
  wine_env
  rm -rf "$WORK"
  mkdir -p "$WORK"
  TRANSCRIPT=$WORK/transcript.txt
  : >"$TRANSCRIPT"
  wine_base_prefix "$base"
  export WINEPREFIX=$WORK/prefix
  wine_copy_prefix "$base" "$WINEPREFIX"
  xvfb_start
}

windows_version() {
  wine reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null 2>&1
  local reported
  reported=$(wine cmd /c ver 2>/dev/null | tr -d '\r' | grep -m1 Windows || true)
  echo "e2e: the prefix acts as $1: $reported" >&2
  [ -n "$reported" ] || { echo "e2e: could not set the Windows version $1" >&2; return 1; }
}

unix_of() {
  local w=$1 letter rest
  letter=$(printf '%s' "${w:0:1}" | tr 'A-Z' 'a-z')
  rest=${w:2}
  rest=${rest//\\//}
  printf '%s%s' "$(readlink -f "$WINEPREFIX/dosdevices/$letter:")" "$rest"
}

updater() { winpath "$E2E_BIN/$1.exe"; }

say() { printf '%s\n' "$*" >>"$TRANSCRIPT"; }

# .reg files in the editor's Unicode form, so any text gets through.
reg_import() {
  local file=$WORK/import.reg
  { printf 'Windows Registry Editor Version 5.00\r\n\r\n'; cat; } | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16 >"$file"
  wine regedit /S "$(winpath "$file")" >/dev/null 2>&1
}

reg_string() { local v=${1//\\/\\\\}; printf '"%s"' "${v//\"/\\\"}"; }

registry() {
  local key=$1
  shift
  {
    if [ "${key:0:1}" = - ]; then
      printf '[-HKEY_CURRENT_USER\\%s]\n' "${key:1}"
    else
      printf '[HKEY_CURRENT_USER\\%s]\n' "$key"
      while [ $# -ge 3 ]; do
        case $2 in
          sz) printf '%s=%s\n' "$(reg_string "$1")" "$(reg_string "$3")" ;;
          dword) printf '%s=dword:%08x\n' "$(reg_string "$1")" "$3" ;;
        esac
        shift 3
      done
    fi
  } | reg_import
}

put() {
  local path
  path=$(unix_of "$1")
  mkdir -p "$(dirname "$path")"
  printf '%s\n' "$2" >"$path"
  [ -z "${3:-}" ] || touch -d "$3" "$path"
}

setup_ini() {
  mkdir -p "$(dirname "$1")"
  sed 's/$/\r/' "$E2E_SOURCE/installs/${2:-SETUP.INI}" | iconv -f UTF-8 -t CP932 >"$1"
}

install_game() {
  local inst=${1:-'C:\Game'}
  mkdir -p "$(unix_of 'C:\Save')"
  setup_ini "$(unix_of "$inst")/SETUP.INI"
  registry 'Software\TestSoft\TestGame' InstPath sz "$inst" DataPath sz 'C:\Save' InstMode dword 1
}

# keep_files: what the keep update writes over, below an installed game: a
# game file and a save file that are links into C:\Shared, and HIDDEN.DAT
# (its attributes are the driver's to set).
keep_files() {
  put 'C:\Shared\LINKED.DAT' 'LINKED.DAT as installed' '2019-06-01 UTC'
  put 'C:\Shared\SAVE.DAT' 'the player'"'"'s own save' '2019-06-01 UTC'
  put 'C:\Game\DATA\HIDDEN.DAT' 'HIDDEN.DAT as installed' '2019-06-01 UTC'
  mkdir -p "$(unix_of 'C:\Save\DATA')"
  ln -s ../../Shared/LINKED.DAT "$(unix_of 'C:\Game\DATA\LINKED.DAT')"
  ln -s ../../Shared/SAVE.DAT "$(unix_of 'C:\Save\DATA\LINKSAVE.DAT')"
}

cdrom_drive() {
  local letter=$1 dir=$2
  mkdir -p "$dir"
  ln -sfn "$dir" "$WINEPREFIX/dosdevices/$letter:"
  printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n"%s:"="cdrom"\n' "$letter" | reg_import
  # The mount manager reads the drive types when the session starts: let
  # this session end so that the next one knows the new drive.
  wineserver -w
}

small_drive() {
  local letter=$1 size=$2 dir=$WORK/small-$1
  mkdir -p "$dir"
  mount -t tmpfs -o "size=$size" e2e-small "$dir"
  ln -sfn "$dir" "$WINEPREFIX/dosdevices/$letter:"
}

# Numbered by the scripts already there: play may run in a pipeline's
# subshell, where a counter would not survive.
play() {
  local n rc=0
  n=$(($(find "$WORK" -maxdepth 1 -name 'play-*.txt' | wc -l) + 1))
  local script=$WORK/play-$n.txt
  cat >"$script"
  say "== run $n"
  wine "$E2E_BIN/e2e_driver.exe" "$(winpath "$script")" >>"$TRANSCRIPT" 2>"$WORK/play-$n.err" || rc=$?
  [ "$rc" = 0 ] || say "driver exit status $rc"
}

open_wizard() {
  printf 'start u %s\ncaption "%s"\npage\n' "$(updater "$1")" "${2:-試験ゲーム アップデータ }"
}
run_update() { printf 'press 次へ\npage\npress 次へ\n'; }
aborted() { printf 'box\nanswer OK\nexit u\n'; }

# One line a file: the path, the first line of its content, and its time as
# "member" (the archive's time stamp), "now" (written by this run) or a date.
list_files() {
  local dir root f t now
  now=$(date +%s)
  for dir in "$@"; do
    root=$(unix_of "$dir")
    [ -d "$root" ] || { say "no folder $dir"; continue; }
    while IFS= read -r f; do
      t=$(stat -c %Y "$root/$f")
      if [ "$t" = "$MEMBER_TIME" ]; then t=member
      elif [ $((now - t)) -lt 900 ] && [ $((now - t)) -ge -60 ]; then t=now
      else t=$(date -u -d "@$t" +%F)
      fi
      say "file $dir\\${f//\//\\} | $(head -n1 "$root/$f" | tr -d '\r') | $t"
    done < <(cd "$root" && find . -type f ! -name SETUP.INI | sed 's|^\./||' | LC_ALL=C sort)
  done
}

play_start() {
  PLAY_LOG=$2
  : >"$PLAY_LOG"
  coproc PLAY { exec wine "$E2E_BIN/e2e_driver.exe" "$(winpath "$1")" 2>>"$PLAY_LOG.err"; }
  # bash unsets PLAY_PID once the driver has ended
  PLAY_PROCESS=$PLAY_PID
}

play_until() {
  local line
  while IFS= read -r -u "${PLAY[0]}" line; do
    printf '%s\n' "$line" >>"$PLAY_LOG"
    # shellcheck disable=SC2053
    [[ $line == $1 ]] && return 0
  done
  return 1
}

# Wine writes the program's Windows command line over the process's
# arguments; the prefix in its environment tells this run's from others'.
wine_pid() {
  local want=$1 p arg0
  for p in /proc/[0-9]*; do
    arg0=
    { IFS= read -r -d '' arg0 <"$p/cmdline" || [ -n "$arg0" ]; } 2>/dev/null || continue
    arg0=${arg0%"${arg0##*[! ]}"}
    [ "$arg0" = "$want" ] || continue
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$p/environ" 2>/dev/null || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}

now_us() { local t=$EPOCHREALTIME; echo "${t/[.,]/}"; }

sleep_until_us() {
  local left=$(($1 - $(now_us)))
  [ "$left" -le 0 ] || sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"
}
