#!/usr/bin/env bash
# The carry-over subcommands from the command line, on a generated
# installation whose new year was made by `riapri run`: exit status, what
# they print and what they leave in the archives.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# Years that put today inside the new year, so that the date gate opens.
drive="$work/c"
"$RIAPRI_INSTALLATION" "$drive" --companies 1 --closing-year "$closing" --articles 30 \
  --warehouse-movements 300 --accounting-movements 40 --open-items 12 >/dev/null
company="$drive/Program files/Zerbix Soluzioni Velmora/dati/esercizi/Azienda_1"
old="$company/$closing/dati.mdb"
nuovo="$company/$new/dati.mdb"
riapri() {  # riapri SUBCOMMAND ARGS...: output in $out, status in $status
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>&1)
  status=$?
  set -e
}

riapri run --yes
expect_eq "run status" "$status" 0
[[ -f "$nuovo" ]] || { echo "FAIL: run made no new-year archive" >&2; exit 1; }
expect_eq "new year movements after run" "$(q "$nuovo" 'select count(*) from MOV_MAG')" 0
old_dump=$(sqlite3 "$old" .dump | sha256sum)

# --- opening stock -------------------------------------------------------
carried=$(q "$old" "select count(*) from ANAG_ART where Giacenza1 <> 0" )
carried=$((carried + $(q "$old" "select count(*) from ANAG_ART where Giacenza2 <> 0")))
riapri opening-stock --company 1
expect_eq "opening-stock status" "$status" 0
expect_eq "opening-stock first line" "$(head -1 <<<"$out")" \
  "sto creando i movimenti di magazzino nel nuovo db"
expect_eq "opening-stock last line" "$(tail -1 <<<"$out")" "riapertura magazzino  completata!"
grep -q "^ripristino in corso articolo: " <<<"$out" || fail "no recomputation line"
expect_eq "opening movements" \
  "$(q "$nuovo" "select count(*) || ' ' || min(Progr_Mov_Mag) || ' ' || max(Progr_Mov_Mag) from MOV_MAG where TipoMov = 'RIAPERTURA' and Carico_Scarico = 'C' and DataMov = '$new-01-01'")" \
  "$carried 0 $((carried - 1))"
expect_eq "warehouse counter" "$(q "$nuovo" 'select Progr_Mov_Mag from CONTATORI')" "$carried"
# The new stock of deposits 01 and 02 is the closing stock; 03-05 are empty.
attach="attach '$old' as o;"
expect_eq "stock carried" "$(q "$nuovo" "$attach select count(*) from ANAG_ART n join o.ANAG_ART a on a.rowid = n.rowid where n.Giacenza1 = a.Giacenza1 and n.giacenza2 = a.giacenza2 and n.giacenza3 = 0 and n.giacenza4 = 0 and n.giacenza5 = 0")" \
  "$(q "$old" 'select count(*) from ANAG_ART')"

# A second call is refused at the guard and ends the program.
riapri opening-stock --company 1
expect_eq "second opening-stock status" "$status" 2
grep -qx "\[Zerbix\] Ripertura Magazzino Già esistente, impossibile continuare!" <<<"$out" ||
  fail "no refusal message: $out"
expect_eq "movements after the refusal" "$(q "$nuovo" 'select count(*) from MOV_MAG')" "$carried"

# --- open items ----------------------------------------------------------
before=$(q "$nuovo" 'select count(*) from MOV_CONT')
counter=$(q "$nuovo" 'select Progr_mov_cont from CONTATORI')
open=$(q "$old" 'select count(*) from MOV_CONT where Stato_Partita is null')
riapri open-items --company 1
expect_eq "open-items status" "$status" 0
expect_eq "open-items output" "$out" \
  "sto creando i movimenti contabili...
ripristino movimento contabili completati..."
expect_eq "items carried" "$(q "$nuovo" "select count(*) || ' ' || min(progr_mov_cont) || ' ' || max(progr_mov_cont) from MOV_CONT where progr_mov_cont > $counter and \"User\" = 'Operatore' and Stato_Partita is null and Cod_Cantiere = 0")" \
  "$open $((counter + 1)) $((counter + open))"
expect_eq "accounting counter" "$(q "$nuovo" 'select Progr_mov_cont from CONTATORI')" \
  "$((counter + open))"
# Each carried movement keeps its item's date and is named after it.
expect_eq "identifiers" "$(q "$nuovo" "$attach select count(*) from MOV_CONT n where n.progr_mov_cont > $counter and exists (select 1 from o.MOV_CONT m where m.Stato_Partita is null and n.Data_Mov_Cont = m.Data_Mov_Cont and n.ID_MOV_CONT = substr(m.Data_Mov_Cont, 1, 4) || '*' || trim(m.TipoCliFor) || '*' || m.CodCliFor || '*' || trim(m.Tipo_Documento) || '*' || cast(m.Numero_Documento as integer))")" \
  "$open"
expect_eq "closing year untouched" "$(sqlite3 "$old" .dump | sha256sum)" "$old_dump"

# A second carry-over is refused and leaves the new archive byte for byte.
sum=$(sha256sum <"$nuovo")
riapri open-items --company 1
expect_eq "second open-items status" "$status" 2
grep -qx "\[Zerbix\] Partite aperte dell'azienda n. 1 già riportate nell'esercizio $new il [0-9/]* [0-9:]* ($open movimenti): impossibile continuare!" <<<"$out" ||
  fail "no refusal box: $out"
grep -q "^riapri open-items: the open items of company 1 were already carried into $new on .* ($open items, total " <<<"$out" ||
  fail "no refusal line: $out"
expect_eq "new archive after the refusal" "$(sha256sum <"$nuovo")" "$sum"

# Failed items leave nothing of themselves; the others are carried.
sqlite3 "$nuovo" "create trigger refuse before update on CONTATORI when new.Progr_mov_cont > $((counter + open + 1)) begin select raise(abort, 'refused'); end"
riapri open-items --company 1 --again
expect_eq "open-items with refused counter status" "$status" 1
grep -q "in procedure GENERO_MOVIMENTO_CONTABILE of Form frmRiapri" <<<"$out" ||
  fail "no writer failure message: $out"
expect_eq "items after failed items" "$(q "$nuovo" 'select count(*) from MOV_CONT')" \
  "$((before + open + 1))"
sqlite3 "$nuovo" "drop trigger refuse"

# A failure outside the writer (the new year's control total, on a column
# that is gone) leaves the new archive as it was.
# Items without a total are written before that, and must not stay.
sqlite3 "$old" "update MOV_CONT set Totale_Mov_Cont = 0 where Stato_Partita is null and rowid % 2 = 0"
sqlite3 "$nuovo" "alter table MOV_CONT drop column Totale_Mov_Cont"
dump=$(sqlite3 "$nuovo" .dump | sha256sum)
riapri open-items --company 1 --again
# Nothing was done: stopped, naming the company, the years and the archives.
expect_eq "open-items failing outside the writer status" "$status" 2
grep -qxF "riapri open-items: company 1: stopped by an error, nothing was changed; closing year $closing: $old; new year $new: $nuovo" <<<"$out" ||
  fail "no line naming the company and the archives: $out"
grep -q "in procedure CREAZIONI_MOVIMENTI_CONTABILI of Form frmRiapri" <<<"$out" ||
  fail "no carry-over failure message: $out"
expect_eq "new archive after the failure" "$(sqlite3 "$nuovo" .dump | sha256sum)" "$dump"
sqlite3 "$nuovo" "alter table MOV_CONT add column Totale_Mov_Cont REAL"

# --- stock recomputation -------------------------------------------------
sqlite3 "$nuovo" "update ANAG_ART set Giacenza1 = 1234, giacenza5 = 99"
riapri stock-recompute --company 1
expect_eq "stock-recompute status" "$status" 0
expect_eq "stock recomputed" "$(q "$nuovo" 'select count(*) from ANAG_ART where Giacenza1 = 1234 or giacenza5 <> 0')" 0
riapri stock-recompute --company 1 --year "$closing"
expect_eq "stock-recompute of the closing year status" "$status" 0

sqlite3 "$nuovo" "delete from ANAG_ART"
riapri stock-recompute --company 1
expect_eq "stock-recompute on no article status" "$status" 2
expect_eq "stock-recompute on no article output" "$out" "[Zerbix] Nessun Movimento trovato!"

finish carry_over_cli_test "all checks passed"
