#!/usr/bin/env bash
# Data met in the field, through the real command line on small generated
# installations: accented article codes in mixed capitals, closing-year
# archives in WAL and rollback mode, document tables with accented names or
# trailing blanks, a system table without Percorso. Each case names the
# fault it shows.
set -euo pipefail
source "$(dirname "$0")/common.sh"

riapri_on() {  # riapri_on DRIVE EXPECTED_STATUS ARGS...: output in $out
  local drive=$1 expected=$2 status=0
  shift 2
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>&1) || status=$?
  [[ "$status" -eq "$expected" ]] ||
    fail "riapri $*: exit $status, expected $expected: $(tail -n 3 <<<"$out")"
}
said() { grep -qF -- "$1" <<<"$out" || fail "$2: message missing: $1"; }
integrity_ok() {  # integrity_ok WHAT FILES...: a plain sqlite3 shell checks each archive
  local what=$1 f
  shift
  for f in "$@"; do
    expect_eq "$what: integrity_check of ${f#"$drive"/}" "$(q "$f" 'pragma integrity_check')" ok
  done
}

drive="$work/c"
"$RIAPRI_INSTALLATION" "$drive" --companies 1,3 --closing-year "$closing" --articles 20 \
  --warehouse-movements 200 --accounting-movements 30 --open-items 8 >/dev/null
old1=$(archive "$drive" 1 "$closing")
old3=$(archive "$drive" 3 "$closing")
new1=$(archive "$drive" 1 "$new")
new3=$(archive "$drive" 3 "$new")

# --- accented codes lose their stock: caffè and CAFFÈ, PERCHÉ and perché are
# one code each, as Jet compares them; caffe stays another code.
q "$old1" "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2) values
  ('caffè', 'Caffè', 0, 0), ('PERCHÉ', 'Perché', 0, 0), ('caffe', 'Caffe', 0, 0);
  insert into MOV_MAG(CodArt, Dep, Qta) values ('caffè', '01', 5), ('CAFFÈ', '02', 7),
  ('perché', '01', 3), ('PERCHÉ', '01', 4), ('CAFFE', '01', 100);"
riapri_on "$drive" 0 stock-recompute --company 1 --year "$closing"
expect_eq "accented codes: stock of caffè" \
  "$(q "$old1" "select Giacenza1, giacenza2 from ANAG_ART where CodArt = 'caffè'")" "5.0|7.0"
expect_eq "accented codes: stock of PERCHÉ" \
  "$(q "$old1" "select Giacenza1, giacenza2 from ANAG_ART where CodArt = 'PERCHÉ'")" "7.0|0.0"
expect_eq "accented codes: stock of caffe" \
  "$(q "$old1" "select Giacenza1, giacenza2 from ANAG_ART where CodArt = 'caffe'")" "100.0|0.0"
integrity_ok "accented codes" "$old1"

# --- document tables that Jet names plainly: an accented name and a name
# with trailing blanks used to stop the initialisation of the company.
q "$old3" "create table \"T_RICEVUTE_CITTÀ\"(ID_Documento INTEGER);
  create table \"C_RICEVUTE_CITTÀ\"(ID_Documento INTEGER);
  insert into \"T_RICEVUTE_CITTÀ\" values (1), (2); insert into \"C_RICEVUTE_CITTÀ\" values (1);
  insert into CAUSALI values ('RC', 'ricevute_città', -1);
  update CAUSALI set Nome_Tabella_Archiviazione_dati_documento = 'FATTURE  '
  where Nome_Tabella_Archiviazione_dati_documento = 'FATTURE';"
[[ "$(q "$old3" 'select count(*) from T_FATTURE')" -gt 0 ]] || fail "no invoices to purge"

# --- a closing-year archive is never written, in WAL mode (company 1) or in
# rollback mode (company 3): the journal-mode pragma rewrote byte 19.
q "$old1" "pragma journal_mode=WAL" >/dev/null
cp "$old1" "$work/old1.ref"
cp "$old3" "$work/old3.ref"
unchanged() {
  cmp -s "$old1" "$work/old1.ref" || fail "closing archive in WAL mode changed $1"
  cmp -s "$old3" "$work/old3.ref" || fail "closing archive in rollback mode changed $1"
}
riapri_on "$drive" 0 run --yes
said "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE" "run"
unchanged "by the run"
expect_eq "accented document table purged" \
  "$(q "$new3" 'select (select count(*) from "T_RICEVUTE_CITTÀ") +
                       (select count(*) from "C_RICEVUTE_CITTÀ")')" 0
expect_eq "document table with trailing blanks purged" \
  "$(q "$new3" 'select (select count(*) from T_FATTURE) + (select count(*) from C_FATTURE)')" 0
for n in 1 3; do
  riapri_on "$drive" 0 opening-stock --company "$n"
  unchanged "by opening-stock --company $n"
  riapri_on "$drive" 0 open-items --company "$n"
  unchanged "by open-items --company $n"
done
# The opening stock wrote the accented codes into the new year through riapri.
expect_eq "opening stock of caffè" \
  "$(q "$new1" "select group_concat(Dep || ':' || Qta, ' ') from
               (select Dep, Qta from MOV_MAG where CodArt = 'caffè' order by Dep)")" \
  "01:5.0 02:7.0"
expect_eq "opening stock of PERCHÉ" \
  "$(q "$new1" "select count(*) from MOV_MAG where CodArt = 'PERCHÉ'")" 1
integrity_ok "after the run and the carry-over" "$old1" "$old3" "$new1" "$new3"

# --- Percorso read for LOCAL: a system table without that column stopped a
# LOCAL run; SERVER still needs it.
drive="$work/nopath"
"$RIAPRI_INSTALLATION" "$drive" --companies 1 --closing-year "$closing" --articles 5 \
  --warehouse-movements 20 --accounting-movements 10 --open-items 4 >/dev/null
system_db=$(find "$drive" -name arvexbase.mdb)
q "$system_db" "alter table system rename column Percorso to Cartella"
riapri_on "$drive" 2 run --yes --source SERVER
said "ERRORE GENERALE, contattare l'assistenza!" "SERVER without Percorso"
[[ ! -e "$(archive "$drive" 1 "$new")" ]] || fail "SERVER without Percorso: new year created"
riapri_on "$drive" 0 run --yes
said "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE" "LOCAL without Percorso"
riapri_on "$drive" 0 open-items --company 1

finish field_data_test "all checks passed"
