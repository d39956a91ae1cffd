#!/usr/bin/env bash
# The rules table of docs/publishing.md is qpk's own output
# (`qpk check --rules --markdown`) between two marker lines, so the page
# cannot drift from the rules.  --check fails when the page and the command
# disagree, or when the page names a rule the command lacks (ctest runs
# it); --write puts the command's table into the page (`make rules-table`).
#   scripts/rules-table.sh --check|--write QPK
set -euo pipefail
[ $# -eq 2 ] && { [ "$1" = --check ] || [ "$1" = --write ]; } ||
  { echo "usage: $0 --check|--write QPK" >&2; exit 2; }
mode=$1 qpk=$2
page="$(cd "$(dirname "$0")/.." && pwd)/docs/publishing.md"
begin='<!-- rules table: written by scripts/rules-table.sh --write QPK -->'
end='<!-- end of the rules table -->'

if [ "$(grep -cxF -- "$begin" "$page")" != 1 ] || [ "$(grep -cxF -- "$end" "$page")" != 1 ]; then
  echo "rules-table: $page must hold each marker line once:" >&2
  printf '  %s\n' "$begin" "$end" >&2
  exit 1
fi
table=$("$qpk" check --rules --markdown)
page_table=$(awk -v b="$begin" -v e="$end" '$0 == e { inside = 0 } inside { print } $0 == b { inside = 1 }' "$page")

if [ "$mode" = --check ]; then
  if [ "$table" != "$page_table" ]; then
    echo "rules-table: the table in $page differs from 'qpk check --rules --markdown'" >&2
    echo "(make rules-table rewrites it):" >&2
    diff <(printf '%s\n' "$page_table") <(printf '%s\n' "$table") >&2 || true
    exit 1
  fi
  # The page's examples name rules too, as (`rule-name`): each must exist.
  known=$("$qpk" check --rules | awk '{ print $2 }')
  unknown=$(grep -o '(`[a-z0-9-]*`)' "$page" | tr -d '(`)' | sort -u | grep -vxF -- "$known" || true)
  if [ -n "$unknown" ]; then
    echo "rules-table: $page names rules that qpk check does not have:" $unknown >&2
    exit 1
  fi
  echo "rules-table: $page agrees with qpk check --rules"
  exit 0
fi

new="$page.new"
# The table through the environment: awk -v would take its backslashes as
# escapes.
TABLE=$table awk -v b="$begin" -v e="$end" '
  $0 == b { print; print ENVIRON["TABLE"]; skip = 1; next }
  $0 == e { skip = 0 }
  !skip { print }' "$page" >"$new"
mv "$new" "$page"
echo "rules-table: wrote the table into $page"
