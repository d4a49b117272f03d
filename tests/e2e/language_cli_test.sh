#!/usr/bin/env bash
# riapri's texts in the user's language: help, usage errors, the dry run,
# verify's report and the restore listing under LC_ALL=it_IT.UTF-8 speak
# Italian and under C.UTF-8 English, while the product's own texts stay as
# they are; `verify --pdf` writes the report as a PDF in that language
# (company blocks, result line, dates in its forms).
set -euo pipefail
source "$(dirname "$0")/common.sh"
command -v pdftotext >/dev/null || { echo "language_cli_test: pdftotext missing (poppler-utils)" >&2; exit 1; }
locale -a | grep -qix 'it_IT\.utf-\?8' || { echo "language_cli_test: no it_IT.UTF-8 locale (locale-gen)" >&2; exit 1; }

drive="$work/c"
"$RIAPRI_INSTALLATION" "$drive" --companies 1,3 --closing-year "$closing" --articles 5 \
  --warehouse-movements 20 --accounting-movements 10 --open-items 3 >/dev/null
riapri() {  # riapri LOCALE ARGS...: standard output in $out, error in $err, status in $status
  local locale=$1
  shift
  set +e
  out=$(LC_ALL=$locale "$RIAPRI" "$@" </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  set -e
}
place=(--closing-year "$closing" --drive "C=$drive")
# has WHAT TEXT LINE...: fails unless one of the lines equals TEXT
has() {
  local what=$1 text=$2
  shift 2
  grep -qxF -- "$text" <<<"$*" || fail "$what: no line '$text' in: $*"
}

# --- help and a usage error
riapri it_IT.UTF-8 --help
has "help (it)" "Stato di uscita:" "$out"
has "help (it)" "  130                 interrotto da SIGINT (Ctrl+C)" "$out"
riapri C.UTF-8 --help
has "help (en)" "Exit status:" "$out"
riapri it_IT.UTF-8 help verify
has "help verify (it)" "Quando usarlo:" "$out"
has "help verify (it)" "Verifica gli archivi del nuovo esercizio rispetto all'esercizio in chiusura." \
  "$(head -n 3 <<<"$out" | tail -n 1 | sed 's/\. .*/./')"
has "help verify (it)" "  --company N         numero dell'azienda, da 1 a 10" "$out"
# a usage error: one line, Italian but for the option's name, exit 64
riapri it_IT.UTF-8 verify --from x
[ "$status" -eq 64 ] || fail "usage error (it): exit $status"
has "usage error (it)" "riapri verify: --from non vale per questo sottocomando; vedere 'riapri --help'" "$err"
riapri C.UTF-8 verify --from x
has "usage error (en)" "riapri verify: --from does not apply to this subcommand; try 'riapri --help'" "$err"
riapri it_IT.UTF-8 rnu
has "usage error (it)" "riapri: sottocomando sconosciuto 'rnu' (forse si intendeva 'run'?); vedere 'riapri --help'" "$err"

# --- the dry run: its first and last lines
for case in "it_IT.UTF-8|prova: esercizio in chiusura $closing, nuovo esercizio $new; nulla viene modificato|la riapertura potrebbe procedere" \
  "C.UTF-8|dry run: closing year $closing, new year $new; nothing is changed|the run could go ahead"; do
  IFS='|' read -r locale first last <<<"$case"
  riapri "$locale" run --dry-run "${place[@]}"
  [ "$status" -eq 0 ] || fail "dry run ($locale): exit $status: $err"
  expect_eq "dry run ($locale): first line" "$(head -n 1 <<<"$out")" "$first"
  expect_eq "dry run ($locale): last line" "$(tail -n 1 <<<"$out")" "$last"
done
# the stops, in the user's language: today is past that new year, and the
# closing year has no company
riapri it_IT.UTF-8 run --dry-run --closing-year $((closing - 5)) --drive "C=$drive"
[ "$status" -eq 2 ] || fail "dry run (it) of an empty year: exit $status"
tail -n 1 <<<"$out" | grep -q "^la riapertura si fermerebbe: oggi ($(date +%d/%m/%Y)) è fuori dal nuovo esercizio $((closing - 4)): .*; nessun archivio di azienda per l'esercizio in chiusura $((closing - 5)) sotto " ||
  fail "dry run (it) of an empty year: $(tail -n 1 <<<"$out")"

# --- the run, then verify and verify --pdf in both languages
riapri C.UTF-8 run --yes "${place[@]}"
[ "$status" -eq 0 ] || fail "run: exit $status: $err"
for case in "it_IT.UTF-8|it|Azienda|Esito: tutti i controlli sono superati.|Copia di salvataggio|Data e ora|integrità|tabelle conservate|tabelle svuotate|progressivi|giacenze|partite aperte" \
  "C.UTF-8|en|Company|Result: every check holds.|Safety copy|Date and time|integrity|kept tables|emptied tables|counters|stock|open items"; do
  IFS='|' read -r locale lang company result copy when checks <<<"$case"
  riapri "$locale" verify "${place[@]}"
  [ "$status" -eq 0 ] || fail "verify ($lang): exit $status: $err"
  expect_eq "verify ($lang): result line" "$(tail -n 1 <<<"$out")" "$result"
  has "verify ($lang)" "$company 3: Ditta dell'Òrto & Figli S.r.l. n° 3" "$out"
  # one line per check, "ok" in both languages
  [ "$(grep -cE "^  ($checks) +ok" <<<"$out")" -eq 12 ] || fail "verify ($lang): checks: $out"
  riapri "$locale" verify --pdf "$work/report-$lang.pdf" "${place[@]}"
  [ "$status" -eq 0 ] || fail "verify --pdf ($lang): exit $status: $err"
  # each page starts on a line of its own (pdftotext puts a form feed before it)
  text=$(pdftotext -layout "$work/report-$lang.pdf" - 2>/dev/null | tr '\f' '\n') || fail "pdftotext ($lang)"
  for n in 1 3; do
    grep -q "^$company $n: Ditta dell'Òrto & Figli S.r.l. n° $n$" <<<"$text" ||
      fail "PDF ($lang): no block of company $n"
  done
  has "PDF ($lang)" "$result" "$text"
  # each company's checks, one line each
  [ "$(grep -cE "^($checks) " <<<"$text")" -ge 10 ] || fail "PDF ($lang): checks missing"
  # long paths wrap: look for them in the text without its line breaks
  joined=$(tr -d '\n ' <<<"$text")
  grep -q "^$copy " <<<"$text" && grep -q "Copia_dati_$(date +%d%m%Y)" <<<"$joined" ||
    fail "PDF ($lang): no safety copy"
  grep -q "log_Riapertura_$new.txt" <<<"$joined" || fail "PDF ($lang): no log"
  grep -q "^$when .*$(date +%Y)" <<<"$text" || fail "PDF ($lang): no date"
  grep -q "riapri [0-9]" <<<"$text" || fail "PDF ($lang): no version"
done
# The dates in the user's forms.
grep -q "^Data e ora *$(date +%d/%m/%Y) " <<<"$(pdftotext -layout "$work/report-it.pdf" -)" ||
  fail "PDF (it): date not dd/mm/yyyy"
grep -q "^Date and time *$(date +%Y-%m-%d) " <<<"$(pdftotext -layout "$work/report-en.pdf" -)" ||
  fail "PDF (en): date not yyyy-mm-dd"
# --- the restore listing's header, then a copy's line in the user's forms
for case in "it_IT.UTF-8|copie di salvataggio accanto a .* (nome, data, creata il, dimensione, esercizi delle aziende):|creata il|[0-9]*,[0-9] [KMG]B" \
  "C.UTF-8|safety copies beside .* (name, date, made, size, company years):|made|[0-9]*\.[0-9] [KMG]B"; do
  IFS='|' read -r locale header made size <<<"$case"
  riapri "$locale" restore "${place[@]}"
  [ "$status" -eq 0 ] || fail "restore listing ($locale): exit $status: $err"
  head -n 1 <<<"$out" | grep -qx "$header" || fail "restore listing ($locale): header: $(head -n 1 <<<"$out")"
  grep -q "^Copia_dati_[0-9]*  [0-9/]*  $made [0-9/]* [0-9:]*  $size  " <<<"$out" ||
    fail "restore listing ($locale): $out"
done

# A PDF that cannot be written: a folder where the file should be.
mkdir -p "$work/taken.pdf"
riapri C.UTF-8 verify --pdf "$work/taken.pdf" "${place[@]}"
[ "$status" -eq 2 ] || fail "verify --pdf onto a folder: exit $status"
grep -q "cannot write the PDF" <<<"$err" || fail "verify --pdf onto a folder: '$err'"

finish language_cli_test "help, usage errors, dry run, verify, verify --pdf and the restore listing in both languages"
