# The command-line tests' helpers (sourced, bash): a scratch folder as the
# current one, removed at the end, and the counting checks.
#   check NAME EXPECTED_STATUS COMMAND...   runs it, stdout in out.txt and
#                                           stderr in err.txt
#   expect NAME CONDITION...                the condition must hold
#   finish                                  the counts; the exit status
#   json FILE EXPRESSION                    prints the Python expression over
#                                           d, FILE's JSON document
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
passes=0
check() {
  local name=$1 want=$2; shift 2
  "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: status $got, expected $want"; sed 's/^/  stderr: /' err.txt; failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}
expect() {
  if "${@:2}"; then passes=$((passes + 1)); else echo "FAIL $1"; failures=$((failures + 1)); fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
json() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding="utf-8")); print(eval(sys.argv[2]))' "$1" "$2"
}
