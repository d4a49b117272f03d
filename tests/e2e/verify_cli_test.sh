#!/usr/bin/env bash
# `riapri verify` and the run's report through the command line: it holds
# after the run and after each carry-over, changes nothing, and names the
# check an archive altered by hand fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

drive="$work/c"
"$RIAPRI_INSTALLATION" "$drive" --companies 1,3 --closing-year "$closing" --articles 25 \
  --warehouse-movements 200 --accounting-movements 30 --open-items 9 >/dev/null
base="$drive/Program files/Zerbix Soluzioni Velmora"
nuovo="$base/dati/esercizi/Azienda_1/$new/dati.mdb"
riapri() {  # riapri SUBCOMMAND ARGS...: standard output in $out, status in $status
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>"$work/err")
  status=$?
  set -e
}
tree_sums() { (cd "$drive" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
holds() {  # holds WHAT: verify of every company exits 0
  riapri verify
  [ "$status" -eq 0 ] || fail "$1: verify exit $status: $(grep DIFFERS <<<"$out") $(cat "$work/err")"
  grep -qx "Result: every check holds." <<<"$out" || fail "$1: no result line"
}

# Nothing to check before the run.
riapri verify
[ "$status" -eq 2 ] || fail "verify before the run: exit $status, expected 2"
grep -q "no company has both a $closing and a $new archive" "$work/err" ||
  fail "verify before the run: $(cat "$work/err")"

# --- the run prints the report with the paths of its files
riapri run --yes
[ "$status" -eq 0 ] || fail "run: exit $status"
report="$base/dati/Tmp/rapporto_Riapertura_$new.txt"
[ -f "$report" ] || fail "run: no report file"
grep -qx "report:      c:.*dati\\\\Tmp\\\\rapporto_Riapertura_$new.txt" <<<"$out" ||
  fail "run: report path not printed"
grep -qx "safety copy: c:.*Copia_dati_$(date +%d%m%Y)" <<<"$out" || fail "run: safety copy not printed"
grep -qx "log:         c:.*log_Riapertura_$new.txt" <<<"$out" || fail "run: log not printed"
# The file holds the printed report, in Windows-1252 with CR LF.
printed=$(sed -n '/^Verification of the new year/,/^Safety copy made before the run: /p' <<<"$out")
[ "$(iconv -f WINDOWS-1252 -t UTF-8 "$report" | tr -d '\r')" = "$printed" ] ||
  fail "run: the report file differs from the printed report"
grep -q $'\r$' "$report" || fail "run: report lines do not end in CR LF"

before=$(tree_sums)
holds "after the run"
[ "$(tree_sums)" = "$before" ] || fail "verify changed a file"
[ "$(grep -c "^  open items      ok: not carried" <<<"$out")" -eq 2 ] || fail "open items not 'not carried'"

riapri opening-stock --company 1
[ "$status" -eq 0 ] || fail "opening-stock: exit $status"
holds "after opening stock"
grep -q "^  stock           ok: opening stock carried" <<<"$out" || fail "stock after opening stock: $out"
riapri open-items --company 1
[ "$status" -eq 0 ] || fail "open-items: exit $status"
holds "after open items"
grep -q "^  open items      ok: 9 items carried" <<<"$out" || fail "open items after the carry: $out"
riapri stock-recompute --company 3
holds "after a recomputation"
riapri verify --company 3
grep -q "^Company 1" <<<"$out" && fail "--company 3 checked company 1"
grep -q "^  stock           ok: recomputed from this year's movements" <<<"$out" ||
  fail "stock after recomputation: $out"

# --- archives altered by hand: the check that covers it fails, exit 1
cp "$nuovo" "$work/good.mdb"
while IFS='|' read -r check alteration; do
  sqlite3 "$nuovo" "$alteration"
  riapri verify --company 1
  [ "$status" -eq 1 ] || fail "$alteration: exit $status, expected 1"
  grep -q "^  $check *DIFFERS: " <<<"$out" || fail "$alteration: $check does not fail: $out"
  cp "$work/good.mdb" "$nuovo"
done <<'CASES'
emptied tables|insert into MOV_TRASP(Progr_Mov_Trasp) values (1)
stock|update ANAG_ART set Giacenza1 = Giacenza1 + 1 where rowid = (select min(rowid) from ANAG_ART where Giacenza1 <> 0)
open items|delete from MOV_CONT where rowid = (select max(rowid) from MOV_CONT)
kept tables|update CAUSALI set Tipo_Causale = 'XX' where rowid = 1
counters|update CONTATORI set Progr_Mov_Iva = 5
CASES

riapri verify --company 7
[ "$status" -eq 2 ] || fail "verify of a company without archives: exit $status, expected 2"

finish verify_cli_test "all checks passed"
