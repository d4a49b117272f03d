#!/usr/bin/env bash
# An installation that others tamper with, through the real command line:
# a restore journal forged by another member of the product's group, naming
# a folder outside the installation, is reported and left alone with
# everything it names; a process outside the group holding the lock file
# does not stop a run; folder names carrying terminal commands, direction
# overrides and bytes that are not UTF-8 reach no terminal raw, whichever
# command prints them; and a clock set before 1970 does not make a run take
# its own lock for another's. Needs root (to make the users and to hold the
# lock as nobody); skipped otherwise.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null ||
  ! command -v flock >/dev/null || ! id nobody >/dev/null 2>&1; then
  finish hostile_installation_test "skipped: needs root, useradd, runuser, flock and nobody"
fi

group=riapri_h$$
member=riapri_m$$
shared=$(mktemp -d /tmp/riapri-hostile.XXXXXX)
holder_pid=""
cleanup() {
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
  userdel "$member" 2>/dev/null || true
  groupdel "$group" 2>/dev/null || true
  rm -rf "$shared" "$work"
}
trap cleanup EXIT
groupadd "$group"
useradd -M -N -g "$group" -s /bin/sh "$member"
chmod 755 "$shared"

on() {  # on DRIVE ARGS...: riapri as root; status in $status, output (both streams) in $out
  local drive=$1
  shift
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>&1)
  status=$?
  set -e
}
id_of() { stat -c '%d:%i' "$1"; }

# --- A restore journal forged by a member of the group ---------------------
inst="$shared/c"
"$RIAPRI_INSTALLATION" "$inst" --companies 1,3 --closing-year "$closing" >/dev/null
on "$inst" run --yes
[ "$status" -eq 0 ] || fail "run before the forged journals: exit $status: $out"
base="$inst/$rel"
copy=$(cd "$base" && ls -d Copia_dati_* | head -n 1)
chown -R "root:$group" "$inst"
chmod -R g+w "$inst"
# Another user's folder, outside the installation.
outside="$shared/home_other/important"
mkdir -p "$outside"
echo "keep me" >"$outside/letter.txt"
journal="$base/riapri_ripristino_in_corso.txt"
forge() {  # forge LINES...: the journal as the member writes it
  printf '%s\n' "$@" | runuser -u "$member" -- tee "$journal" >/dev/null
}
stamp=01012020_120000
# A folder the member made beside dati under the name of an unfinished copy:
# with kept=.., completing the "restore" would move it out of the
# installation, next to the outside folder.
staging_dir="$base/riapri_ripristino_in_corso_$stamp"
runuser -u "$member" -- mkdir "$staging_dir"
for journal_case in \
  "staging=$outside|staged=$(id_of "$outside")|data=$(id_of "$base/dati")|kept=dati_prima_del_ripristino_$stamp" \
  "staging=riapri_ripristino_in_corso_$stamp/../../home_other/important|staged=$(id_of "$outside")|data=$(id_of "$base/dati")|kept=dati_prima_del_ripristino_$stamp" \
  "staging=riapri_ripristino_in_corso_$stamp|staged=$(id_of "$base/dati")|data=$(id_of "$staging_dir")|kept=../../home_other/important"; do
  IFS='|' read -r -a lines <<<"$journal_case"
  forge "from=$copy" "since=01/01/2020 12:00:00" "${lines[@]}"
  before=$(cd "$shared" && find . -printf '%P %i\n' | sort)
  for cmd in "restore --yes" "run --yes"; do
    # shellcheck disable=SC2086
    on "$inst" $cmd
    [ "$status" -eq 2 ] || fail "forged journal ${lines[0]}: $cmd: exit $status: $out"
    grep -q "the restore journal .*riapri_ripristino_in_corso.txt is not one riapri wrote" <<<"$out" ||
      fail "forged journal ${lines[0]}: $cmd: the journal is not reported: $out"
  done
  [ -f "$outside/letter.txt" ] || fail "forged journal ${lines[0]}: the outside folder is gone"
  [ -f "$journal" ] || fail "forged journal ${lines[0]}: the journal was removed"
  after=$(cd "$shared" && find . -printf '%P %i\n' | sort)
  [ "$after" = "$before" ] ||
    fail "forged journal ${lines[0]}: something moved: $(diff <(echo "$before") <(echo "$after"))"
done
rm -rf "$journal" "$staging_dir"

# --- The unfinished copy swapped for a link just before the swap ------------
# A member moves the restore's copy away and puts a link to an outside
# folder under its name: restore puts no link in place of the data folder,
# says so, and the outside folder is left as it was.
wait_stopped() {
  local state
  for _ in $(seq 300); do
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
    [ "$state" = T ] && return 0
    [ -z "$state" ] && return 1
    sleep 0.1
  done
  return 1
}
data_id=$(id_of "$base/dati")
before=$(cd "$outside" && find . -printf '%P %i %s\n' | sort)
set +e
RIAPRI_TEST_STOP_AT=probed "$RIAPRI" restore --from "$copy" --yes --closing-year "$closing" \
  --drive "C=$inst" </dev/null >"$work/swap.out" 2>&1 &
pid=$!
set -e
if wait_stopped "$pid"; then
  staged=$(cd "$base" && ls -d riapri_ripristino_in_corso_*[0-9])
  runuser -u "$member" -- mv "$base/$staged" "$base/moved_by_member"
  runuser -u "$member" -- ln -s "$outside" "$base/$staged"
  kill -CONT "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 2 ] || fail "copy swapped for a link: restore exit $status: $(cat "$work/swap.out")"
  [ -d "$base/dati" ] && [ ! -L "$base/dati" ] ||
    fail "copy swapped for a link: the data folder is now $(ls -ld "$base/dati")"
  expect_eq "copy swapped for a link: the data folder" "$(id_of "$base/dati")" "$data_id"
  grep -q "was replaced by something else before the swap" "$work/swap.out" ||
    fail "copy swapped for a link: not reported: $(cat "$work/swap.out")"
  expect_eq "copy swapped for a link: the outside folder" \
    "$(cd "$outside" && find . -printf '%P %i %s\n' | sort)" "$before"
else
  kill -CONT "$pid" 2>/dev/null || true
  wait "$pid" || true
  fail "copy swapped for a link: restore did not stop before the swap: $(cat "$work/swap.out")"
fi
rm -rf "$base/moved_by_member" "$base"/riapri_ripristino_in_corso_* "$journal"

# --- The data folder swapped by a member for a link to an outside folder --
# The run follows a linked data folder only where root or the installation
# folder's owner made the link: nothing is made in the folder behind a
# member's link.
nobodys="$shared/nobodys"
cp -a "$base/dati" "$nobodys"
chown -R nobody "$nobodys"
listing=$(cd "$nobodys" && find . -printf '%P %s %T@\n' | sort)
runuser -u "$member" -- mv "$base/dati" "$base/dati.moved"
runuser -u "$member" -- ln -s "$nobodys" "$base/dati"
for cmd in "run --yes" "opening-stock --company 1"; do
  # shellcheck disable=SC2086
  on "$inst" $cmd
  [ "$status" -eq 2 ] || fail "data folder a member's link: $cmd: exit $status: $out"
  expect_eq "data folder a member's link: $cmd: the folder behind it" \
    "$(cd "$nobodys" && find . -printf '%P %s %T@\n' | sort)" "$listing"
done
rm "$base/dati"
mv "$base/dati.moved" "$base/dati"

# --- A holder outside the group --------------------------------------------
# The lock file as an older riapri left it in a folder its group may not
# write: readable by anyone, so anyone could flock it.
lock="$base/riapri.lock"
chmod g-w "$base"
rm -f "$lock"
install -m 644 /dev/null "$lock"
runuser -u nobody -- flock --no-fork -x "$lock" sleep 300 >/dev/null 2>&1 &
holder_pid=$!
for _ in $(seq 50); do
  flock -n -s "$lock" true 2>/dev/null || break
  sleep 0.1
done
flock -n -s "$lock" true 2>/dev/null && fail "nobody did not get to hold the lock file"
on "$inst" run --dry-run
grep -q "another riapri" <<<"$out" && fail "dry run with nobody holding the lock: $out"
on "$inst" run --yes
[ "$status" -le 1 ] || fail "run with nobody holding the lock: exit $status: $out"
grep -q "another riapri" <<<"$out" && fail "run with nobody holding the lock: $out"
mode=$(stat -c '%a' "$lock")
[ $((8#$mode & 8#007)) -eq 0 ] || fail "the lock file is left open to others: mode $mode"
expect_eq "the lock file's group" "$(stat -c '%G' "$lock")" "$group"
runuser -u nobody -- flock -n -x "$lock" true 2>/dev/null &&
  fail "nobody may still open the lock file"
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true
holder_pid=""

# --- Names that carry terminal commands ------------------------------------
hostile=$'Copia_dati_01012026\e]0;pwned\a\e[2J\xc2\x9b2J\xe2\x80\xaeatiuges\xff'
drive="$work/drive"$'\e[2J\xe2\x80\xae\xff'
"$RIAPRI_INSTALLATION" "$drive" --companies 1 --closing-year "$closing" >/dev/null
raw="$work/raw"
: >"$raw"
capture() {  # capture ARGS...: appends riapri's raw output on drive to $raw
  set +e
  "$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null >>"$raw" 2>&1
  set -e
}
capture run --dry-run
capture run --yes
mkdir "$drive/$rel/$hostile"
cp -a "$drive/$rel/dati/." "$drive/$rel/$hostile/"
capture verify
capture restore
capture restore --from "$hostile"
capture run --dry-run
# The name given on the command line where a subcommand, an option or a
# number belongs: the usage error shows it escaped too.
set +e
"$RIAPRI" "$hostile" </dev/null >>"$raw" 2>&1
"$RIAPRI" run "--$hostile" </dev/null >>"$raw" 2>&1
"$RIAPRI" run --dry-run --closing-year "$hostile" --drive "C=$drive" </dev/null >>"$raw" 2>&1
set -e
for byte in $'\e' $'\a' $'\xc2\x9b' $'\xe2\x80\xae' $'\xff'; do
  LC_ALL=C grep -qF -- "$byte" "$raw" &&
    fail "a raw $(printf '%s' "$byte" | od -An -tx1 | tr -d ' ') reached the output: $(LC_ALL=C od -c "$raw" | head -n 20)"
done
# The names were printed, escaped.
grep -qF 'Copia_dati_01012026\x1b]0;pwned\x07\x1b[2J\u009b2J\u202eatiuges\xff' "$raw" ||
  fail "restore's listing does not show the copy's name escaped: $(cat -v "$raw" | head -n 40)"
grep -qF 'drive\x1b[2J\u202e\xff' "$raw" || fail "the drive's name is not shown escaped"

# --- A clock before 1970 ---------------------------------------------------
if faketime '1969-06-01 10:00:00' true 2>/dev/null &&
  [ "$(faketime '1969-06-01 10:00:00' date +%Y)" = 1969 ]; then
  old="$work/old"
  "$RIAPRI_INSTALLATION" "$old" --companies 1 --closing-year 1968 >/dev/null
  set +e
  out=$(NO_FAKE_STAT=1 faketime -f '1969-06-01 10:00:00' "$RIAPRI" run --yes --closing-year 1968 \
    --drive "C=$old" </dev/null 2>&1)
  status=$?
  set -e
  grep -q "another riapri" <<<"$out" && fail "1969: the run took its own lock for another's: $out"
  [ "$status" -eq 0 ] || fail "1969: run: exit $status: $out"
else
  echo "libfaketime does not work here: the clock before 1970 is not tried"
fi

finish hostile_installation_test "forged journals left alone, lock held by nobody not blocking, names escaped, 1969 lock ours"
