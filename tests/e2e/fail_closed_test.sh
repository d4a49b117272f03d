#!/usr/bin/env bash
# What riapri cannot read it never replaces, one company's trouble passes
# over that company alone, and the dry run foretells the run: on each setup
# below a dry run and a run of the same installation end with the same
# status and give the same reason. Access faults are made for a second user
# created here (CI runs as root); those cases are skipped without root.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/holders.sh"

tpl="$work/template"
"$RIAPRI_INSTALLATION" "$tpl" --config "$conf" --companies 1,3,7 --closing-year "$closing" >/dev/null

# fresh NAME: a copy of the template in $c, its installation folder in $base.
fresh() {
  c="$work/$1"
  cp -a "$tpl" "$c"
  base="$c/$rel"
}
arch() { echo "$base/dati/esercizi/Azienda_$1/$2/dati.mdb"; }
report_of() { find "$base/dati" -iname "rapporto_Riapertura_$new.txt" | head -n 1; }
# riapri ARGS...: as root, or as $as_user when set; output in $out, status
# in $status.
as_user=""
riapri() {
  set +e
  if [ -n "$as_user" ]; then
    out=$(cd "$shared" && runuser -u "$as_user" -- env RIAPRI_DEFAULT_CONFIG="$shared/riapri.conf" \
      LC_ALL=C.UTF-8 "$shared/riapri" "$@" --drive "C=$c" --closing-year "$closing" </dev/null 2>&1)
  else
    out=$("$RIAPRI" "$@" --config "$conf" --drive "C=$c" --closing-year "$closing" </dev/null 2>&1)
  fi
  status=$?
  set -e
}
# dry_then_run WHAT STATUS TEXT: a dry run and then a run of $c both end
# with STATUS; the dry run's last line gives the reason, which names TEXT,
# and the run gives that same reason (its last line, or its report).
dry_then_run() {
  local what=$1 expected=$2 text=$3 reason
  riapri run --dry-run
  dry_out=$out
  [ "$status" -eq "$expected" ] || fail "$what: dry run exit $status, expected $expected: $(tail -n 1 <<<"$out")"
  reason=$(tail -n 1 <<<"$out" | sed -e 's/^the run would stop: //' \
    -e 's/^the run could go ahead, but would end with errors: company [0-9]* would not be reopened: //')
  grep -qF -- "$text" <<<"$reason" || fail "$what: dry run's reason does not name '$text': $reason"
  riapri run --yes
  run_out=$out
  [ "$status" -eq "$expected" ] || fail "$what: run exit $status, expected $expected (dry run said $expected): $(tail -n 3 <<<"$out")"
  if [ "$expected" -eq 2 ]; then
    # The run stops at the first reason the dry run lists.
    reason=${reason%%; *}
    grep -qF -- "$reason" <<<"$out" || fail "$what: the run does not give the dry run's reason '$reason': $(tail -n 3 <<<"$out")"
  elif [ "$expected" -eq 1 ]; then
    local report
    report=$(report_of)
    [ -n "$report" ] && grep -qF -- "not reopened: $reason" "$report" ||
      fail "$what: the run's report does not give the dry run's reason '$reason'"
  fi
}

# --- an archive whose content riapri cannot establish is kept: after a run,
# an order entered in company 3's new-year archive and an index riapri
# refuses to open (NOCASE over accented capitals). The company is passed
# over, its archive left as it is with the order; 1 and 7 are reopened.
fresh refused
riapri run --yes
[ "$status" -eq 0 ] || fail "refused index: first run exit $status: $(tail -n 3 <<<"$out")"
q "$(arch 3 "$new")" "INSERT INTO T_ORDINE_CLIENTE (ID_Documento, Numero, Data, CodCliFor, Totale)
  VALUES (990001, 1, '$new-01-15', 'CLIÈNTE', 99.5);
  CREATE INDEX T_ORDINE_CLIENTE_nocase ON T_ORDINE_CLIENTE(CodCliFor COLLATE NOCASE);"
sum3=$(sha256sum <"$(arch 3 "$new")")
dry_then_run "refused index" 1 "kept as it is"
grep -qF "company 3" <<<"$(tail -n 1 <<<"$dry_out")" || fail "refused index: company 3 not named"
grep -qF "not a readable archive" <<<"$dry_out$run_out" && fail "refused index: still 'replaced by the copy'"
[ "$(sha256sum <"$(arch 3 "$new")")" = "$sum3" ] || fail "refused index: company 3's new-year archive changed"
expect_eq "refused index: the order" \
  "$(q "$(arch 3 "$new")" "SELECT CodCliFor FROM T_ORDINE_CLIENTE WHERE ID_Documento = 990001")" "CLIÈNTE"
grep -qiF "AZIENDA N. 3 NON RIAPERTA" <<<"$run_out" || fail "refused index: no pass-over line for company 3"

# --- case twins: DATI.MDB beside dati.mdb in company 1's closing-year
# folder passes over company 1 alone; 3 and 7 are reopened, 1 is named in
# the dry run, the run's output and the report.
fresh twins
cp "$(arch 1 "$closing")" "$base/dati/esercizi/Azienda_1/$closing/DATI.MDB"
dry_then_run "case twins" 1 "Azienda_1"
grep -qx "companies found: 3" <<<"$dry_out" || fail "case twins: the dry run does not list 3 companies"
for n in 3 7; do
  expect_eq "case twins: company $n's warehouse counter" \
    "$(q "$(arch "$n" "$new")" "SELECT Progr_Mov_Mag FROM CONTATORI LIMIT 1")" 0
done
[ -e "$base/dati/esercizi/Azienda_1/$new" ] && fail "case twins: company 1 was copied"
grep -qiF "AZIENDA N. 1 NON RIAPERTA" <<<"$run_out" || fail "case twins: company 1 not named by the run"
grep -q "^Result: 2 of 3 companies reopened and verified; company 1 not reopened" "$(report_of)" ||
  fail "case twins: the report's result: $(tail -n 1 "$(report_of)")"

# --- work only in a WAL: company 3's new-year archive a plain copy whose
# WAL holds a committed row. Both say it holds new-year work.
fresh wal
mkdir "$base/dati/esercizi/Azienda_3/$new"
cp "$(arch 3 "$closing")" "$(arch 3 "$new")"
wal_killed "$(arch 3 "$new")"
dry_then_run "work in a WAL" 1 "already holds new-year work (MOV_MAG"
expect_eq "work in a WAL: the row" \
  "$(q "$(arch 3 "$new")" "SELECT CodArt FROM MOV_MAG WHERE Progr_Mov_Mag = 900003")" "WAL"

# --- a write killed in company 3's new-year archive leaves a hot journal:
# verify names the archive it cannot open and the journal; the dry run and
# the run read it as its next open settles it (rolled back: the archive as
# the run left it), and agree.
fresh journal
riapri run --yes
[ "$status" -eq 0 ] || fail "hot journal: first run exit $status: $(tail -n 3 <<<"$out")"
hold_spilled spill "$(arch 3 "$new")"
holder_kill spill
[ -s "$(arch 3 "$new")-journal" ] || fail "hot journal: no journal left"
riapri verify --company 3
[ "$status" -eq 2 ] || fail "hot journal: verify exit $status: $out"
grep -qF "Azienda_3\\$new\\dati.mdb cannot be opened" <<<"$out" ||
  fail "hot journal: verify does not name the archive: $out"
grep -qF "dati.mdb-journal stands beside it" <<<"$out" || fail "hot journal: verify does not name the journal: $out"
dry_then_run "hot journal" 0 "the run could go ahead"

# --- a read-only file system is named as such, by the dry run and the run.
if [ "$(id -u)" -eq 0 ] && mkdir "$work/ro" && mount -t tmpfs -o size=64m tmpfs "$work/ro" 2>/dev/null; then
  cp -a "$tpl" "$work/ro/c"
  if mount -o remount,ro "$work/ro"; then
    c="$work/ro/c"
    base="$c/$rel"
    dry_then_run "read-only file system" 2 "read-only"
    grep -q "ERRORE GENERALE" <<<"$run_out" && ! grep -qi "read-only" <<<"$run_out" &&
      fail "read-only file system: the run does not name it"
  fi
  umount "$work/ro" || true
else
  echo "fail_closed_test: read-only file system skipped (cannot mount a tmpfs)"
fi

# --- access, as a second user: the installation is theirs, the fault is
# root's doing.
if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  finish fail_closed_test "all checks passed (access cases skipped: need root, useradd, runuser)"
fi
user=riapri_fc$$
shared=$(mktemp -d /tmp/riapri-fc.XXXXXX)
cleanup() {
  userdel "$user" 2>/dev/null || true
  rm -rf "$shared" "$work"
}
trap cleanup EXIT
useradd -M -N -s /bin/sh "$user"
chmod 755 "$shared"
cp "$RIAPRI" "$shared/riapri"
cp "$conf" "$shared/riapri.conf"
chmod 644 "$shared/riapri.conf"
# fresh_for NAME: a fresh installation under $shared that the user owns.
fresh_for() {
  c="$shared/$1"
  cp -a "$tpl" "$c"
  chown -R "$user" "$c"
  base="$c/$rel"
}
as_user=$user

# A file in dati the user cannot read: the safety copy could not hold it.
fresh_for unreadable_file
echo secret >"$base/dati/note.txt"
chown root "$base/dati/note.txt" && chmod 600 "$base/dati/note.txt"
dry_then_run "unreadable file in dati" 2 "note.txt"

# dati not writable: the log and the report go there.
fresh_for dati_ro
chmod 555 "$base/dati"
dry_then_run "dati not writable" 2 "cannot write"

# Another member's lock file, mode 0600.
fresh_for lock
touch "$base/riapri.lock" && chmod 600 "$base/riapri.lock"
dry_then_run "lock file 0600" 2 "the lock file"

# A new-year folder the user cannot write: that company is passed over.
fresh_for year_ro
mkdir "$base/dati/esercizi/Azienda_3/$new"
dry_then_run "new-year folder not writable" 1 "cannot be written"
[ -e "$(arch 3 "$new")" ] && fail "new-year folder not writable: company 3 was copied"
for n in 1 7; do
  [ -e "$(arch "$n" "$new")" ] || fail "new-year folder not writable: company $n not reopened"
done

# A company folder the user cannot list: named, and the safety copy stops.
fresh_for folder_unlisted
chmod 000 "$base/dati/esercizi/Azienda_7"
dry_then_run "company folder not listable" 2 "Azienda_7"
grep -q "^company 7: " <<<"$dry_out" || fail "company folder not listable: company 7 missing from the dry run"

# A closing-year archive the user cannot read.
fresh_for archive_unreadable
chown root "$(arch 7 "$closing")" && chmod 600 "$(arch 7 "$closing")"
dry_then_run "archive unreadable" 2 "dati.mdb"

finish fail_closed_test "all checks passed"
