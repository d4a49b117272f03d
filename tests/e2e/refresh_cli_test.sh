#!/usr/bin/env bash
# The refresh of the carried figures from the command line, on a generated
# installation whose new year was made by `riapri run` and carried: late
# changes of the closing year reach the new year, what the new year changed
# or used stays, and the closing year is never written.
set -euo pipefail
source "$(dirname "$0")/common.sh"

drive="$work/c"
"$RIAPRI_INSTALLATION" "$drive" --companies 1 --closing-year "$closing" --articles 30 \
  --warehouse-movements 300 --accounting-movements 40 --open-items 12 >/dev/null
old=$(archive "$drive" 1 "$closing")
nuovo=$(archive "$drive" 1 "$new")
riapri() {  # riapri SUBCOMMAND ARGS...: output in $out, status in $status
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>&1)
  status=$?
  set -e
}
content() { sqlite3 "$1" .dump | sha256sum; }
# kill_refresh SUBCOMMAND: a refresh killed at each of its test points leaves
# the new archive as it was (a build without test points skips this).
kill_refresh() {
  local before step
  before=$(content "$nuovo")
  for step in "refresh removed" "refresh written"; do
    set +e
    RIAPRI_TEST_KILL_AT=$step "$RIAPRI" "$1" --company 1 --refresh --closing-year "$closing" \
      --drive "C=$drive" </dev/null >/dev/null 2>&1
    local status=$?
    set -e
    if [ "$status" -ne 137 ]; then
      echo "this build has no test points: the kills are skipped"
      return
    fi
    expect_eq "$1 killed at '$step'" "$(content "$nuovo")" "$before"
    expect_eq "$1 killed at '$step': integrity" "$(q "$nuovo" 'pragma integrity_check')" ok
  done
}
rows="select numero from RIAPRI_RIPORTI_RIGHE where operazione = 'MOVIMENTI_CONTABILI_RIGA'"
carried_of() {  # carried_of ORIGIN: the new-year number of the item carried from ORIGIN
  q "$nuovo" "$rows and origine = $1"
}

riapri run --yes
expect_eq "run status" "$status" 0

# Nothing carried yet: nothing to refresh.
riapri open-items --company 1 --refresh
expect_eq "refresh before any carry-over status" "$status" 2
grep -q "no open items were carried into the new year" <<<"$out" || fail "no reason: $out"
riapri opening-stock --company 1 --refresh
expect_eq "stock refresh before any carry-over status" "$status" 2

riapri opening-stock --company 1
expect_eq "opening-stock status" "$status" 0
riapri open-items --company 1
expect_eq "open-items status" "$status" 0
open=$(q "$old" 'select count(*) from MOV_CONT where Stato_Partita is null')
expect_eq "each carried movement recorded with its item" \
  "$(q "$nuovo" "select count(*), count(distinct origine) from RIAPRI_RIPORTI_RIGHE where operazione = 'MOVIMENTI_CONTABILI_RIGA'")" \
  "$open|$open"

# Right after the carry-overs a refresh finds everything in line and writes
# nothing.
sum=$(sha256sum <"$nuovo")
riapri open-items --company 1 --refresh
expect_eq "refresh in line status" "$status" 0
grep -q "Nothing to change: the carried items are in line." <<<"$out" || fail "in line: $out"
riapri opening-stock --company 1 --refresh
expect_eq "stock refresh in line status" "$status" 0
expect_eq "new archive after refreshes in line" "$(sha256sum <"$nuovo")" "$sum"

# --- late changes in the closing year ----------------------------------
items=($(q "$old" 'select progr_mov_cont from MOV_CONT where Stato_Partita is null order by rowid'))
closed=${items[0]} changed=${items[1]} edited=${items[2]} used=${items[3]}
late=$(($(q "$old" 'select max(progr_mov_cont) from MOV_CONT') + 1))
sqlite3 "$old" "update MOV_CONT set Stato_Partita = 'S' where progr_mov_cont in ($closed, $edited);
  update MOV_CONT set Totale_Mov_Cont = Totale_Mov_Cont + 100 where progr_mov_cont = $changed;
  insert into MOV_CONT select $late, '$closing*C*00999*FT*77', '$closing-12-30', 'FATTURA N. 77',
    Tipo_Mov, 'FT', 77, UltimoAggiornamento, 'C', '00999', CodAgente, ID_Generico, Sezione,
    100, 22, 122, Dep, 30, 'P$closing-LATE', null, 0, 0, \"User\"
    from MOV_CONT where progr_mov_cont = $closed;
  update CONTATORI set Progr_mov_cont = $late"
old_sum=$(sha256sum <"$old")
changed_total=$(q "$old" "select Totale_Mov_Cont from MOV_CONT where progr_mov_cont = $changed")

# verify finds the carried items out of line, and names the way back.
riapri verify --company 1
expect_eq "verify after late changes status" "$status" 1
grep -q "riapri open-items --refresh would bring them in line: 2 to remove, 1 to write anew, 1 to add" <<<"$out" ||
  fail "verify does not point to the refresh: $out"

# --- the new year works on its carried items ---------------------------
counter=$(q "$nuovo" 'select Progr_mov_cont from CONTATORI')
edited_row=$(carried_of "$edited")
closed_row=$(carried_of "$closed")
changed_row=$(carried_of "$changed")
used_row=$(carried_of "$used")
# The user changes one carried item, and a payment names another.
sqlite3 "$nuovo" "update MOV_CONT set Totale_Mov_Cont = 5, UltimoAggiornamento = '$new-02-01 10:00:00' where progr_mov_cont = $edited_row;
  insert into MOV_CONT (progr_mov_cont, ID_MOV_CONT, Data_Mov_Cont, Tipo_Documento, TipoCliFor, CodCliFor, ID_PARTITA, Totale_Mov_Cont, \"User\")
    select $((counter + 1)), 'PAG', '$new-02-02', 'PG', TipoCliFor, CodCliFor, ID_PARTITA, Totale_Mov_Cont, 'Operatore'
    from MOV_CONT where progr_mov_cont = $used_row;
  update CONTATORI set Progr_mov_cont = $((counter + 1))"
counter=$((counter + 1))

# The preview lists what would change and writes nothing.
sum=$(sha256sum <"$nuovo")
riapri open-items --company 1 --refresh --dry-run
expect_eq "preview status (conflicts)" "$status" 1
for line in "1 item removed" "1 item changed in the closing year, written anew" "1 item added" \
  "2 conflicts, left as the new year has them" "$((open - 4)) unchanged"; do
  grep -q "^$line" <<<"$out" || fail "preview lacks '$line': $out"
done
grep -q "movement $edited_row: .*; changed in the new year; closing year: no longer open" <<<"$out" ||
  fail "preview names no edited conflict: $out"
grep -q "movement $used_row: .*; movement $counter of the new year names its item" <<<"$out" ||
  fail "preview names no used conflict: $out"
expect_eq "new archive after the preview" "$(sha256sum <"$nuovo")" "$sum"

kill_refresh open-items
riapri open-items --company 1 --refresh
expect_eq "refresh status (conflicts)" "$status" 1
# The event lines (and so the log) say what the refresh did.
grep -q "^aggiornamento: aggiunti 1, tolti 1, riscritti 1, conflitti 2; prima $open " <<<"$out" ||
  fail "no event line of the refresh: $out"
expect_eq "closed item removed" "$(carried_of "$closed")" ""
expect_eq "closed item's movement gone" \
  "$(q "$nuovo" "select count(*) from MOV_CONT where progr_mov_cont = $closed_row")" 0
expect_eq "changed item's earlier movement gone" \
  "$(q "$nuovo" "select count(*) from MOV_CONT where progr_mov_cont = $changed_row")" 0
# The changed item is written anew, then the late one, numbered on.
expect_eq "changed item renumbered" "$(carried_of "$changed")" "$((counter + 1))"
expect_eq "changed amount reached the new year" \
  "$(q "$nuovo" "select Totale_Mov_Cont from MOV_CONT where progr_mov_cont = $((counter + 1))")" \
  "$changed_total"
expect_eq "late item added with the next number" "$(carried_of "$late")" "$((counter + 2))"
expect_eq "accounting counter" "$(q "$nuovo" 'select Progr_mov_cont from CONTATORI')" \
  "$((counter + 2))"
expect_eq "edited item kept" \
  "$(q "$nuovo" "select Totale_Mov_Cont from MOV_CONT where progr_mov_cont = $edited_row")" "5.0"
expect_eq "used item kept" "$(carried_of "$used")" "$used_row"
expect_eq "carried movements" "$(q "$nuovo" "select count(*) from MOV_CONT where progr_mov_cont in ($rows)")" \
  "$open"
expect_eq "closing year byte-identical" "$(sha256sum <"$old")" "$old_sum"
# The mark records the refresh, and its rows add up to what is carried.
expect_eq "refresh recorded" \
  "$(q "$nuovo" "select dettaglio like 'AGGIORNAMENTO: aggiunti 1, tolti 1, riscritti 1, conflitti 2;%' from RIAPRI_RIPORTI where operazione = 'MOVIMENTI_CONTABILI' order by rowid desc limit 1")" 1
expect_eq "marks add up" \
  "$(q "$nuovo" "select sum(quanti) from RIAPRI_RIPORTI where operazione = 'MOVIMENTI_CONTABILI'")" "$open"

# A second refresh changes nothing and names the same conflicts.
sum=$(sha256sum <"$nuovo")
riapri open-items --company 1 --refresh
expect_eq "second refresh status" "$status" 1
grep -q "^Nothing to change" <<<"$out" || fail "second refresh changed something: $out"
grep -q "^2 conflicts" <<<"$out" || fail "second refresh lost the conflicts: $out"
expect_eq "new archive after the second refresh" "$(sha256sum <"$nuovo")" "$sum"

# What --again doubled, a refresh takes back; the conflicts stay.
riapri open-items --company 1 --again
expect_eq "carried again status" "$status" 0
riapri open-items --company 1 --refresh
expect_eq "refresh after --again status" "$status" 1
grep -q "^$((open - 1)) items removed" <<<"$out" || fail "refresh after --again: $out"
expect_eq "carried movements after --again and a refresh" \
  "$(q "$nuovo" "select count(*) from MOV_CONT where progr_mov_cont in ($rows)")" "$open"
expect_eq "one movement per item" \
  "$(q "$nuovo" "select count(*) = count(distinct origine) from RIAPRI_RIPORTI_RIGHE")" 1

# --again and --refresh exclude each other; --dry-run alone is no carry-over.
riapri open-items --company 1 --refresh --again
expect_eq "--refresh --again status" "$status" 64
riapri open-items --company 1 --dry-run
expect_eq "--dry-run without --refresh status" "$status" 64

# --- opening stock -----------------------------------------------------
art=$(q "$old" "select CodArt from ANAG_ART where Giacenza1 <> 0 order by rowid limit 1")
gone=$(q "$old" "select CodArt from ANAG_ART where Giacenza1 <> 0 order by rowid limit 1 offset 1")
# A stock count corrects the closing year; the new year sells 4 pieces.
sqlite3 "$old" "update ANAG_ART set Giacenza1 = Giacenza1 + 7 where CodArt = '$art';
  update ANAG_ART set Giacenza1 = 0 where CodArt = '$gone'"
closing_qty=$(q "$old" "select Giacenza1 from ANAG_ART where CodArt = '$art'")
sqlite3 "$nuovo" "insert into MOV_MAG (Progr_Mov_Mag, DataMov, Dep, Carico_Scarico, TipoMov, CodArt, Qta)
  values (9999, '$new-02-03', '01', 'S', 'VENDITA', '$art', -4)"
old_sum=$(sha256sum <"$old")
riapri verify --company 1
grep -q "riapri opening-stock --refresh would bring them in line: 1 opening movements to remove, 1 to update, 0 to add" <<<"$out" ||
  fail "verify does not point to the stock refresh: $out"
# The open items hold conflicts: no refresh brings them all in line.
! grep -q "open-items --refresh would" <<<"$out" || fail "verify points past the conflicts: $out"
riapri opening-stock --company 1 --refresh --dry-run
expect_eq "stock preview status" "$status" 0
grep -q "^1 opening movement updated" <<<"$out" || fail "stock preview: $out"
grep -q "^1 opening movement removed" <<<"$out" || fail "stock preview: $out"
kill_refresh opening-stock
riapri opening-stock --company 1 --refresh
expect_eq "stock refresh status" "$status" 0
expect_eq "corrected opening quantity" \
  "$(q "$nuovo" "select Qta from MOV_MAG where TipoMov = 'RIAPERTURA' and CodArt = '$art' and Dep = '01'")" \
  "$closing_qty"
expect_eq "opening movement of stock gone removed" \
  "$(q "$nuovo" "select count(*) from MOV_MAG where TipoMov = 'RIAPERTURA' and CodArt = '$gone' and Dep = '01'")" 0
expect_eq "new-year movement kept its effect" \
  "$(q "$nuovo" "select Giacenza1 = $closing_qty - 4 from ANAG_ART where CodArt = '$art'")" 1
expect_eq "stock of the article gone" \
  "$(q "$nuovo" "select Giacenza1 from ANAG_ART where CodArt = '$gone'")" "0.0"
expect_eq "closing year byte-identical after the stock refresh" "$(sha256sum <"$old")" "$old_sum"
sum=$(sha256sum <"$nuovo")
riapri opening-stock --company 1 --refresh
expect_eq "second stock refresh status" "$status" 0
expect_eq "new archive after the second stock refresh" "$(sha256sum <"$nuovo")" "$sum"

# Movements carried without their record cannot be told apart: refused,
# nothing changed.
sqlite3 "$nuovo" "drop table RIAPRI_RIPORTI_RIGHE"
sum=$(sha256sum <"$nuovo")
riapri open-items --company 1 --refresh
expect_eq "refresh without the record status" "$status" 2
grep -q "refresh refused, nothing was changed: the carried movements were not recorded one by one" <<<"$out" ||
  fail "refresh without the record: $out"
expect_eq "new archive after the refused refresh" "$(sha256sum <"$nuovo")" "$sum"

finish refresh_cli_test "all checks passed"
