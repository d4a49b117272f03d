#!/usr/bin/env bash
# One safety copy per run: a second run on the same day, after work was
# entered, makes Copia_dati_ddmmyyyy_2 and leaves the first day's copy as it
# was; the dry run and the run's final lines name the copy the run makes;
# `riapri restore` lists the copies in order with the time each was made.
set -euo pipefail
source "$(dirname "$0")/common.sh"

c="$work/c"
"$RIAPRI_INSTALLATION" "$c" --companies 1,3 --closing-year "$closing" >/dev/null
base="$c/$rel"
day=Copia_dati_$(date +%d%m%Y)
riapri_on() {
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$c" </dev/null 2>&1)
  status=$?
  set -e
}
meta() { (cd "$1" && find . -printf '%P %y %m %T@ %s\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

riapri_on run --dry-run
grep -q "^safety copy: .*/$day, " <<<"$out" || fail "first dry run: $out"
riapri_on run --yes
[ "$status" -eq 0 ] || fail "first run: exit $status: $out"
grep -q "^safety copy: .*\\\\$day$" <<<"$out" || fail "first run's final lines: $out"
first=$(meta "$base/$day")

# Work entered in the new year, then a second run the same day.
q "$(archive "$c" 1 "$new")" "INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (700001, 'WORK')"
riapri_on run --dry-run
grep -q "^safety copy: .*/${day}_2, " <<<"$out" || fail "second dry run: $out"
riapri_on run --yes
grep -q "^safety copy: .*\\\\${day}_2$" <<<"$out" || fail "second run's final lines: $out"
grep -q "^Safety copy made before the run: .*\\${day}_2"$'\r'"*$" "$base/dati/Tmp/rapporto_Riapertura_$new.txt" ||
  fail "the report does not name ${day}_2: $(cat "$base/dati/Tmp/rapporto_Riapertura_$new.txt")"
[ "$(meta "$base/$day")" = "$first" ] || fail "the first copy of the day changed"
expect_eq "the second copy holds the work entered" \
  "$(q "$(archive "$c" 1 "$new" | sed "s|/dati/|/${day}_2/|")" "SELECT count(*) FROM MOV_MAG WHERE Progr_Mov_Mag = 700001")" 1
[ -z "$(find "$base/$day" -path "*/$new" -print -quit)" ] || fail "the first copy holds a new-year folder"

riapri_on restore
[ "$status" -eq 0 ] || fail "list: exit $status: $out"
expect_eq "listed copies in order" "$(grep -o '^Copia_dati_[0-9_]*' <<<"$out" | tr '\n' ' ')" "$day ${day}_2 "
grep -q "^${day}_2  [0-9/]*  made [0-9/]* [0-9:]*  " <<<"$out" || fail "list: no time: $out"

finish safety_copy_runs_test "all checks passed"
