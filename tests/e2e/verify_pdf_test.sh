#!/usr/bin/env bash
# The verification's PDF, as filed with the books: a first page summing up
# every company, each company's block whole on one page, "pagina N di M" on
# every page, who verified and when, the SHA-256 of every archive as
# sha256sum gives it, paths wrapped between folders, labels apart from their
# values.
set -euo pipefail
source "$(dirname "$0")/common.sh"
command -v pdftotext >/dev/null || { echo "verify_pdf_test: pdftotext missing (poppler-utils)" >&2; exit 1; }
locale -a | grep -qix 'it_IT\.utf-\?8' || { echo "verify_pdf_test: no it_IT.UTF-8 locale (locale-gen)" >&2; exit 1; }

drive="$work/c"
companies=1,2,3,4,5,6,7,8,9,10
"$RIAPRI_INSTALLATION" "$drive" --companies $companies --closing-year "$closing" --articles 5 \
  --warehouse-movements 20 --accounting-movements 10 --open-items 3 >/dev/null
place=(--closing-year "$closing" --drive "C=$drive")
"$RIAPRI" run --yes "${place[@]}" >/dev/null 2>&1 || fail "run: exit $?"
"$RIAPRI" opening-stock --company 9 "${place[@]}" >/dev/null 2>&1 || fail "opening-stock: exit $?"
"$RIAPRI" open-items --company 9 "${place[@]}" >/dev/null 2>&1 || fail "open-items: exit $?"
# Company 10 never reopened: its new-year folder is gone.
rm -rf "$(dirname "$(archive "$drive" 10 "$new")")"

status=0
LC_ALL=it_IT.UTF-8 "$RIAPRI" verify --pdf "$work/verifica.pdf" "${place[@]}" >/dev/null 2>"$work/err" ||
  status=$?
[ "$status" -eq 1 ] || fail "verify --pdf: exit $status: $(cat "$work/err")"
text=$(pdftotext -layout "$work/verifica.pdf" -) || fail "pdftotext"
# One file per page (pdftotext ends each page with a form feed).
pages=$(tr -cd '\f' <<<"$text" | wc -c)
[ "$pages" -ge 3 ] || fail "pages: $pages"
mkdir "$work/pages"
awk -v dir="$work/pages" 'BEGIN { n = 1 } { while (index($0, "\f")) { split($0, p, "\f"); print p[1] > (dir "/" n); n++; $0 = substr($0, index($0, "\f") + 1) } print > (dir "/" n) }' <<<"$text"

# Every page numbered, in Italian.
for ((i = 1; i <= pages; i++)); do
  grep -qE "pagina $i di $pages\$" "$work/pages/$i" || fail "page $i: no 'pagina $i di $pages'"
done

# The first page: who and when, then the summary of every company.
first="$work/pages/1"
grep -qE "^Verificato da +$(id -un) il $(date +%d/%m/%Y) alle [0-9]{2}:[0-9]{2}\$" "$first" ||
  fail "page 1: who verified: $(grep Verificato "$first")"
grep -qE "^Esercizio in chiusura +$closing\$" "$first" || fail "page 1: label and value: $(cat "$first")"
grep -q "^Riepilogo$" "$first" || fail "page 1: no summary"
grep -qE "^9 .* riaperta +riportate +riportate +tutti superati\$" "$first" ||
  fail "page 1: company 9: $(grep "^9 " "$first")"
for n in 1 2 3 4 5 6 7 8; do
  grep -qE "^$n .* riaperta +non riportate +non riportate +tutti superati\$" "$first" ||
    fail "page 1: company $n: $(grep "^$n " "$first")"
done
grep -qE "^10 .* non riaperta +- +- +-\$" "$first" || fail "page 1: company 10: $(grep '^10 ' "$first")"
grep -q "^Esito: " "$first" || fail "page 1: no result"
grep -qE "^Azienda [0-9]+(:|\$)" "$first" && fail "page 1: a company's block on the summary page"

# Each company's block on one page: its heading and its last line together.
for n in ${companies//,/ }; do
  page=$(grep -lE "^Azienda $n(:|\$)" "$work/pages"/* | head -n 1 || true)
  [ -n "$page" ] || { fail "company $n: no block"; continue; }
  last="partite aperte "
  [ "$n" = 10 ] && last="Non riaperta "
  awk -v n="$n" -v last="$last" '$0 ~ "^Azienda " n "(:|$)" { on = 1 } on && index($0, last) == 1 { found = 1 } END { exit !found }' "$page" ||
    fail "company $n: its block runs over page $(basename "$page")"
done

# Paths wrap after a separator, never inside a name; each archive's SHA-256
# follows it and is the one sha256sum gives.
for n in ${companies//,/ }; do
  for year in "$closing" "$new"; do
    file=$(archive "$drive" "$n" "$year")
    [ -f "$file" ] || continue
    label="Archivio dell'esercizio in chiusura"
    [ "$year" = "$new" ] && label="Archivio del nuovo esercizio"
    block=$(awk -v n="$n" '$0 ~ "^Azienda " n "(:|$)" { on = 1; next } on && /^Azienda [0-9]+(:|$)/ { exit } on' "$work/pages"/*)
    value=$(grep -A1 "^$label " <<<"$block" | sed "s/^$label *//; s/^ *//" | head -n 2)
    line1=$(head -n 1 <<<"$value")
    if [[ "$line1" != *dati.mdb ]]; then
      [[ "$line1" == *'\' ]] || fail "company $n $year: path cut inside a name: '$line1'"
      line1="$line1$(sed -n 2p <<<"$value")"
    fi
    expect_eq "company $n $year: path" "$line1" \
      "c:\\Program files\\Zerbix Soluzioni Velmora\\dati\\esercizi\\Azienda_$n\\$year\\dati.mdb"
    sum=$(sha256sum "$file" | cut -d' ' -f1)
    shown=$(grep -A3 "^$label " <<<"$block" | grep -m1 '^SHA-256 ' | awk '{ print $2 }')
    expect_eq "company $n $year: SHA-256" "$shown" "$sum"
  done
done

finish verify_pdf_test "the PDF's summary, page numbers, whole blocks, wrapped paths and SHA-256 digests"
