#!/usr/bin/env bash
# The carry-overs write only into a new year a run set up, never number a
# movement from a counter without a number, and the verification's PDF is
# checked whole and never written into the data folder or over an archive.
# Through the real command line, on a generated installation.
set -euo pipefail
source "$(dirname "$0")/common.sh"

mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

drive="$work/c"
"$RIAPRI_INSTALLATION" "$drive" --companies 1,2 --closing-year "$closing" --articles 30 \
  --warehouse-movements 200 --accounting-movements 40 --open-items 12 >/dev/null
old1=$(archive "$drive" 1 "$closing")
new1=$(archive "$drive" 1 "$new")
old2=$(archive "$drive" 2 "$closing")
new2=$(archive "$drive" 2 "$new")
riapri() {  # riapri SUBCOMMAND ARGS...: output in $out, status in $status
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>&1)
  status=$?
  set -e
}
# What a user checks in a new-year archive: its movements, its accounting
# rows, its counters and its stock.
state() {
  q "$1" "select (select count(*) from MOV_MAG) || ' ' || (select count(*) from MOV_CONT) || ' '
    || (select quote(Progr_Mov_Mag) || '/' || quote(Progr_mov_cont) from CONTATORI) || ' '
    || (select total(Giacenza1) || '/' || total(giacenza2) from ANAG_ART)"
}

# --- a run killed after the new-year copies ------------------------------
# Killed as it starts to set up the first company: both new-year archives
# are left as copied from the closing year.
set +e
RIAPRI_TEST_KILL_AT=initialising "$RIAPRI" run --yes --closing-year "$closing" --drive "C=$drive" \
  </dev/null >"$work/killed.out" 2>&1
status=$?
set -e
expect_eq "killed run status" "$status" 137
[[ -f "$new2" ]] || fail "company 2 has no new-year archive to test the guard on"
expect_eq "company 2 left as copied" "$(state "$new2")" "$(state "$old2")"
before2=$(state "$new2")
dump2=$(sqlite3 "$new2" .dump | sha256sum)

why="company 2: the new year's archive was not prepared: run the rollover again"
for command in opening-stock open-items "open-items --again"; do
  riapri $command --company 2
  expect_eq "$command into a new year no run set up: status" "$status" 2
  grep -qxF "[Zerbix] $why" <<<"$out" || fail "$command: no box naming company 2: $out"
  grep -qxF "riapri ${command%% *}: $why; closing year $closing: $old2; new year $new: $new2" \
    <<<"$out" || fail "$command: no last line naming company 2 and its archives: $out"
  expect_eq "$command refused: stock and rows" "$(state "$new2")" "$before2"
  expect_eq "$command refused: archive" "$(sqlite3 "$new2" .dump | sha256sum)" "$dump2"
done
riapri opening-stock --company 1
expect_eq "opening-stock of company 1 not set up: status" "$status" 2
if locale -a 2>/dev/null | grep -qix 'it_IT.utf-\?8'; then
  set +e
  out=$(LC_ALL=it_IT.UTF-8 "$RIAPRI" opening-stock --company 2 --closing-year "$closing" \
    --drive "C=$drive" </dev/null 2>&1)
  set -e
  grep -qF "azienda 2: l'archivio del nuovo esercizio non è stato preparato: eseguire di nuovo la riapertura" \
    <<<"$out" || fail "no Italian refusal: $out"
fi

# --- the next run replaces the archives that hold no new-year work -------
riapri run --yes
expect_eq "next run status" "$status" 0
for n in 1 2; do
  nuovo=$(archive "$drive" "$n" "$new")
  expect_eq "company $n purged by the next run" "$(q "$nuovo" 'select count(*) from MOV_MAG')" 0
  expect_eq "company $n marked by the next run" \
    "$(q "$nuovo" "select count(*) from RIAPRI_RIPORTI where operazione = 'RIAPERTURA' and anno = $new")" 1
done
riapri opening-stock --company 1
expect_eq "opening-stock once set up: status" "$status" 0

# --- a run that ends with errors names each company not reopened, last --
# Company 1 holds its opening stock now: passed over; company 2 is reopened.
riapri run --yes
expect_eq "run over a carried company: status" "$status" 1
tail -n 1 <<<"$out" | grep -q "^riapri run: done with errors: company 1 not reopened: its new-year archive already holds new-year work" ||
  fail "run: last line does not name company 1: $(tail -n 1 <<<"$out")"
tail -n 1 <<<"$out" | grep -qv "company 2" || fail "run: company 2 named: $(tail -n 1 <<<"$out")"

# --- a counter without a number: refused before any movement ---------------
sqlite3 "$new2" "update CONTATORI set Progr_Mov_Mag = NULL"
before2=$(state "$new2")
riapri opening-stock --company 2
expect_eq "opening-stock with a Null counter: status" "$status" 2
grep -q "Progr_Mov_Mag" <<<"$out" || fail "the counter is not named: $out"
expect_eq "opening-stock with a Null counter: rows" "$(state "$new2")" "$before2"
sqlite3 "$new2" "update CONTATORI set Progr_Mov_Mag = 0"
riapri opening-stock --company 2
expect_eq "opening-stock after the counter is set: status" "$status" 0
expect_eq "opening stock carried for company 2" \
  "$(q "$new2" "select count(*) > 0 from MOV_MAG where TipoMov = 'RIAPERTURA'")" 1

accounting_counter=$(q "$new2" 'select Progr_mov_cont from CONTATORI')
for value in NULL "'cento'"; do
  sqlite3 "$new2" "update CONTATORI set Progr_mov_cont = $value"
  before2=$(state "$new2")
  riapri open-items --company 2
  expect_eq "open-items with counter $value: status" "$status" 2
  grep -q "Progr_mov_cont" <<<"$out" || fail "open-items with counter $value: not named: $out"
  grep -q "^riapri open-items: company 2: stopped by an error, nothing was changed" <<<"$out" ||
    fail "open-items with counter $value: no last line: $out"
  expect_eq "open-items with counter $value: rows" "$(state "$new2")" "$before2"
done
sqlite3 "$new2" "update CONTATORI set Progr_mov_cont = $accounting_counter"
riapri open-items --company 2
expect_eq "open-items after the counter is set: status" "$status" 0

# --- the verification's PDF ---------------------------------------------
riapri verify --pdf "$work/verifica.pdf"
expect_eq "verify --pdf status" "$status" 0
pdfinfo "$work/verifica.pdf" >/dev/null 2>&1 || fail "pdfinfo cannot read the PDF"

data="$drive/$rel/dati"
ln -s "$data/esercizi" "$work/into-data"
cp "$new1" "$work/archive-copy"
sum1=$(sha256sum <"$new1")
sum_copy=$(sha256sum <"$work/archive-copy")
for target in "$data/verifica.pdf" "$data/esercizi/Azienda_1/verifica.pdf" \
  "$work/into-data/verifica.pdf" "$data/esercizi/../verifica.pdf" "$new1" "$work/archive-copy" \
  "$work/dati.mdb"; do
  riapri verify --pdf "$target"
  expect_eq "verify --pdf $target: status" "$status" 2
  grep -q "^riapri verify: cannot write the PDF " <<<"$out" || fail "verify --pdf $target: $out"
done
expect_eq "no PDF in the data folder" "$(find "$data" -name 'verifica.pdf' | wc -l)" 0
expect_eq "archive unchanged" "$(sha256sum <"$new1")" "$sum1"
expect_eq "archive copy unchanged" "$(sha256sum <"$work/archive-copy")" "$sum_copy"
[[ ! -e "$work/dati.mdb" ]] || fail "a file named as an archive was written"

# A full disk, and one with room for a part of the PDF only: the PDF is not
# "written", and nothing is left cut short.
if mkdir -p "$work/small" && mount -t tmpfs -o size=32k tmpfs "$work/small" 2>/dev/null; then
  mounts+=("$work/small")
  for filler_kb in 128 20; do
    rm -f "$work/small/filler"
    dd if=/dev/zero of="$work/small/filler" bs=1k count="$filler_kb" 2>/dev/null || true
    riapri verify --pdf "$work/small/verifica.pdf"
    expect_eq "verify --pdf with ${filler_kb}k filled: status" "$status" 2
    grep -q "^riapri verify: cannot write the PDF $work/small/verifica.pdf" <<<"$out" ||
      fail "disk full not told (${filler_kb}k filled): $out"
    expect_eq "nothing left on the full disk (${filler_kb}k filled)" \
      "$(find "$work/small" -mindepth 1 ! -name filler | wc -l)" 0
  done
else
  echo "no tmpfs mount here (not root?): the full-disk cases are left out"
fi

finish carry_guard_test "all checks passed"
