#!/usr/bin/env bash
# What the command line says agrees with the archives: a bad closing-year
# archive is passed over before any copy while the others are reopened; a
# new-year archive holding any new-year work is never replaced; the report
# names every company; verify catches what an archive altered by hand hides;
# the log holds when each run began and every error box; a stale lock file
# stays out of the new year; text from the archives is shown escaped.
set -euo pipefail
source "$(dirname "$0")/common.sh"

fresh() {  # fresh NAME: a new installation of companies 1 and 3, its drive in $c, root in $base
  c="$work/$1"
  "$RIAPRI_INSTALLATION" "$c" --companies 1,3 --closing-year "$closing" >/dev/null
  base="$c/$rel"
}
riapri() {  # riapri SUBCOMMAND ARGS...: standard output in $out, errors in $err, status in $status
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$c" </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  set -e
}
arch() { archive "$c" "$1" "$2"; }
report() { tr -d '\r' <"$base/dati/Tmp/rapporto_Riapertura_$new.txt"; }
log_lines() { tr -d '\r' <"$base/dati/Tmp/log_Riapertura_$new.txt"; }
initialised() {  # initialised WHAT N: company N's new-year archive purged and reset
  local a
  a=$(arch "$2" "$new")
  [ -f "$a" ] || { fail "$1: company $2 has no new-year archive"; return; }
  expect_eq "$1: company $2 Progr_Fatture" "$(q "$a" 'select Progr_Fatture from CONTATORI')" 0
  expect_eq "$1: company $2 MOV_MAG rows" "$(q "$a" 'select count(*) from MOV_MAG')" 0
}

# --- 1. a closing-year archive that cannot be used is passed over before
# any copy; the dry run says so; the other company is reopened.
bad_archives=(
  "garbage|printf 'not an archive at all' >\"\$(arch 1 \$closing)\""
  "empty|: >\"\$(arch 1 \$closing)\""
  "nocase index|q \"\$(arch 1 \$closing)\" 'create index riapri_bad on AZIENDE(Ragione_Sociale1 collate nocase)'"
)
for entry in "${bad_archives[@]}"; do
  what=${entry%%|*}
  fresh "bad_$RANDOM"
  eval "${entry#*|}"
  riapri run --dry-run
  expect_eq "$what: dry run status" "$status" 1
  grep -q "^the run could go ahead, but would end with errors: company 1 would not be reopened: its closing-year archive cannot be used" <<<"$out" ||
    fail "$what: dry run verdict: $(tail -n 1 <<<"$out")"
  riapri run --yes
  expect_eq "$what: run status" "$status" 1
  grep -qx "azienda n. 1 non riaperta: l'archivio dell'esercizio $closing non è utilizzabile (.*)" <<<"$out" ||
    fail "$what: no progress line for company 1: $out"
  grep -qx "\[Zerbix\] Riapertura nuovo esercizio per L'azienda: .* NON eseguita" <<<"$out" ||
    fail "$what: no NON eseguita box"
  ! grep -q "ERRORE GENERALE" <<<"$out" || fail "$what: general error"
  [ ! -e "$(arch 1 "$new")" ] || fail "$what: company 1 was copied into the new year"
  initialised "$what" 3
  grep -qx "Company 1: .*\|Company 1" <(report) || fail "$what: the report has no block for company 1"
  grep -q "^Result: 1 of 2 companies reopened and verified; company 1 not reopened: " <(report) ||
    fail "$what: report result: $(report | tail -n 1)"
done

# --- 2. and 3. a new-year archive holding any new-year work is never
# replaced; the report names the company not reopened and why.
works=(
  "open items carried|\"\$RIAPRI\" open-items --company 1 --closing-year \$closing --drive \"C=\$c\" >/dev/null"
  "one accounting entry|q \"\$(arch 1 \$new)\" \"insert into MOV_CONT(progr_mov_cont, Totale_Mov_Cont) values (999999, 10)\""
  "accounting counter raised|q \"\$(arch 1 \$new)\" 'update CONTATORI set Progr_mov_cont = Progr_mov_cont + 1'"
  "one new article|q \"\$(arch 1 \$new)\" \"insert into ANAG_ART(CodArt) values ('NUOVO')\""
)
for entry in "${works[@]}"; do
  what=${entry%%|*}
  fresh "work_$RANDOM"
  riapri run --yes
  expect_eq "$what: first run" "$status" 0
  eval "${entry#*|}"
  sum=$(sha256sum <"$(arch 1 "$new")")
  riapri run --dry-run
  expect_eq "$what: dry run status" "$status" 1
  grep -q "company 1 would not be reopened: its new-year archive already holds new-year work" <<<"$out" ||
    fail "$what: dry run verdict: $(tail -n 1 <<<"$out")"
  riapri run --yes
  expect_eq "$what: rerun status" "$status" 1
  expect_eq "$what: company 1's new-year archive" "$(sha256sum <"$(arch 1 "$new")")" "$sum"
  grep -q "^  not reopened: its new-year archive already holds new-year work" <(report) ||
    fail "$what: the report has no block for company 1"
  grep -q "^Result: 1 of 2 companies reopened and verified; company 1 not reopened: " <(report) ||
    fail "$what: report result: $(report | tail -n 1)"
  ! grep -q "every check holds" <(report) || fail "$what: the report says every check holds"
done

# --- 4. verify catches what count-and-total checks let through
fresh verify
riapri run --yes
"$RIAPRI" open-items --company 1 --closing-year "$closing" --drive "C=$c" >/dev/null
good="$work/good.mdb"
cp "$(arch 1 "$new")" "$good"
riapri verify
expect_eq "verify after the carry-over" "$status" 0
alterations=(
  "drop table MOV_IVA|schema|DIFFERS: table MOV_IVA is missing"
  "drop table AZIENDE|schema|DIFFERS: table AZIENDE is missing"
  "update CONTATORI set Progr_Fatture = null|counters|DIFFERS: Progr_Fatture is Null, expected 0"
  "insert into CONTATORI select * from CONTATORI|counters|DIFFERS: CONTATORI has 2 rows, 1 in the closing year"
  "update MOV_CONT set Data_Mov_Cont = '$new-02-02' where rowid = (select max(rowid) from MOV_CONT)|open items|DIFFERS: "
  "update MOV_CONT set CodCliFor = 'ALTRO' where rowid = (select max(rowid) from MOV_CONT)|open items|DIFFERS: "
  "create trigger riapri_added after insert on ANAG_ART begin select 1; end|schema|DIFFERS: trigger riapri_added is not in the closing year"
  "update RIAPRI_RIPORTI set quanti = quanti + 1|open items|DIFFERS: .*RIAPRI_RIPORTI records"
)
for entry in "${alterations[@]}"; do
  IFS='|' read -r sql check says <<<"$entry"
  cp "$good" "$(arch 1 "$new")"
  q "$(arch 1 "$new")" "$sql"
  riapri verify --company 1
  expect_eq "verify after '$sql'" "$status" 1
  grep -q "^  $check *$says" <<<"$out" || fail "verify after '$sql': $(grep DIFFERS <<<"$out")"
done
cp "$good" "$(arch 1 "$new")"
q "$(arch 1 "$new")" "VACUUM"
riapri verify --company 1
expect_eq "verify after VACUUM" "$status" 0
[ "$status" -eq 0 ] || echo "$out" | grep DIFFERS >&2 || true
rm "$(arch 1 "$new")"
riapri verify --company 1
expect_eq "verify without a new-year archive" "$status" 1
grep -q "^  not reopened: it has no new-year archive" <<<"$out" || fail "verify without a new-year archive: $out $err"
riapri verify
expect_eq "verify of both, one archive missing" "$status" 1
grep -q "^Company 1" <<<"$out" || fail "verify of both: company 1 left out"
riapri verify --company 9
expect_eq "verify of a company without archives" "$status" 2
grep -q "riapri verify: company 9 has neither a $closing nor a $new archive" <<<"$err" ||
  fail "verify --company 9: $err"

# --- 5. the log holds when each run began and every error box's text
fresh log
mkdir -p "$base/dati/Tmp/rapporto_Riapertura_$new.txt"  # the report cannot be written
riapri run --yes
expect_eq "log: run status" "$status" 1
version=$("$RIAPRI" --version | sed 's/^riapri //')
log_lines | head -n 1 | grep -qx "\"riapertura archivi avviata il [0-9/]* [0-9:]* (riapri $version)\"" ||
  fail "log: first line $(log_lines | head -n 1)"
log_lines | grep -q '^"error [0-9-]* (.*) in procedure rapporto_riapertura of form frmriapri"$' ||
  fail "log: the error box is not an event line: $(log_lines)"
rmdir "$base/dati/Tmp/rapporto_Riapertura_$new.txt"
riapri run --yes
expect_eq "log: runs that began" "$(log_lines | grep -c '^"riapertura archivi avviata il ')" 2

# --- 6. a stale lock file beside a closing-year archive stays out of the new year
fresh ldb
printf 'stale' >"$base/dati/esercizi/Azienda_1/$closing/DATI.LDB"
riapri run --dry-run
expect_eq "stale lock file: dry run" "$status" 0
riapri run --yes
expect_eq "stale lock file: run" "$status" 0
[ -z "$(find "$base/dati/esercizi/Azienda_1/$new" -iname '*.ldb')" ] || fail "stale lock file: copied into the new year"
initialised "stale lock file" 1

# --- 7. control characters in a company name are shown escaped
fresh escape
for n in 1 3; do
  q "$(arch "$n" "$closing")" "update AZIENDE set Ragione_Sociale1 = 'Forged' || char(13) || char(10) || 'Result: every check holds.' || char(27) || '[2J'"
done
riapri run --dry-run
dry=$out
riapri run --yes
run=$out
riapri verify
for what in dry run report verify; do
  case $what in
    dry) text=$dry ;; run) text=$run ;; report) text=$(report) ;; verify) text=$out ;;
  esac
  ! grep -q $'\x1b' <<<"$text" || fail "escape: $what holds a raw ESC"
  grep -qF 'Forged\r\nResult: every check holds.\x1b[2J' <<<"$text" || fail "escape: $what does not show the name escaped"
  [ "$(grep -c '^Result: every check holds\.$' <<<"$text")" -le 1 ] || fail "escape: $what shows a forged result line"
done

finish truthful_cli_test "what the run, the dry run, the report, verify and the log say agrees with the archives"
