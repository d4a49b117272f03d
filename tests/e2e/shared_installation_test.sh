#!/usr/bin/env bash
# An installation that the members of the product's group share: two users
# of one group run riapri on the same installation one after the other. The
# lock file the first makes lets the second take it; the second's run
# copies onto the new-year folders the first made without failing for
# their owner or mode; the report and the lock stay writable by the group.
# A lock file nobody can open is named with its owner. Needs root (to make
# the users); skipped otherwise.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  finish shared_installation_test "skipped: needs root, useradd and runuser to make two users"
fi

group=riapri_t$$
users=(riapri_a$$ riapri_b$$)
shared=$(mktemp -d /tmp/riapri-shared.XXXXXX)
cleanup() {
  for u in "${users[@]}"; do userdel "$u" 2>/dev/null || true; done
  groupdel "$group" 2>/dev/null || true
  rm -rf "$shared" "$work"
}
trap cleanup EXIT
groupadd "$group"
for u in "${users[@]}"; do useradd -M -N -g "$group" -s /bin/sh "$u"; done
chmod 755 "$shared"

# The programs and the settings where the users can read them: the
# settings file stays root's, readable, writable by no one else.
cp "$RIAPRI" "$shared/riapri"
cp "$conf" "$shared/riapri.conf"
chmod 644 "$shared/riapri.conf"
# The installation as the product's setup leaves it: the group's, writable
# by the group, folders passing their group on.
inst="$shared/c"
"$RIAPRI_INSTALLATION" "$inst" --companies 1,3 --closing-year "$closing" >/dev/null
chown -R "${users[0]}:$group" "$inst"
chmod -R g+w "$inst"
find "$inst" -type d -exec chmod g+s {} +
base="$inst/$rel"

as() {  # as USER ARGS...: riapri run by USER; status in $status, output in $out
  local user=$1
  shift
  set +e
  out=$(cd "$shared" && runuser -u "$user" -- env RIAPRI_DEFAULT_CONFIG="$shared/riapri.conf" \
    "$shared/riapri" "$@" --closing-year "$closing" --drive "C=$inst" </dev/null 2>&1)
  status=$?
  set -e
}

as "${users[0]}" run --yes
[ "$status" -eq 0 ] || fail "first member's run: exit $status: $out"
expect_eq "lock file made by the first member" "$(stat -c '%a %G' "$base/riapri.lock")" "660 $group"
report=$(find "$base/dati" -iname "rapporto_Riapertura_$new.txt" | head -n 1)
[ -n "$report" ] || fail "no report file"
# The group may rewrite it, as the second member's run does.
[ -z "$report" ] || expect_eq "report file" "$(stat -c '%G' "$report") $(($(stat -c '0%a' "$report") & 020))" "$group 16"
new_year="$base/dati/esercizi/Azienda_1/$new"
expect_eq "the new-year folder belongs to" "$(stat -c '%U' "$new_year")" "${users[0]}"

# The second member: the lock is shared, and the run copies onto the first
# member's new-year folders, whose mode and times it may not set.
chmod 2770 "$new_year"
as "${users[1]}" run --yes
[ "$status" -eq 0 ] || fail "second member's run: exit $status: $out"
grep -qi "Permission denied\|not permitted" <<<"$out" && fail "second member's run: $out"
log=$(find "$base/dati" -iname "log_Riapertura_$new.txt" | head -n 1)
grep -qi "lasciati come erano" "$log" || fail "second member's run: no line in the log for the kept modes"
expect_eq "new-year folder kept its mode" "$(stat -c '%a %U' "$new_year")" "2770 ${users[0]}"
q "$new_year/dati.mdb" "PRAGMA integrity_check" >/dev/null || fail "second member's run: new-year archive unreadable"

# A lock file the second member may not open: its path and owner are said.
chmod 600 "$base/riapri.lock"
as "${users[1]}" run --yes
[ "$status" -eq 2 ] || fail "unusable lock: exit $status"
grep -q "the lock file .*riapri.lock belongs to ${users[0]} (group $group, mode 0600)" <<<"$out" ||
  fail "unusable lock: $out"

finish shared_installation_test "all checks passed"
