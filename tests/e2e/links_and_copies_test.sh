#!/usr/bin/env bash
# What the copies hold and where they never write, through the real command
# line: a closing-year archive that is a link to a file on another disk, a
# closing-year folder that is a link to a folder there (the files behind
# them unchanged, the copies holding their content); ACLs, user.* attributes
# and hard links kept by the safety copy, the new year and restore; and the
# temporary folders of a killed run and a killed restore of one member of
# the product's group cleared by another member.
set -euo pipefail
source "$(dirname "$0")/common.sh"

copy="Copia_dati_$(date +%d%m%Y)"
tpl="$work/template"
"$RIAPRI_INSTALLATION" "$tpl" --config "$conf" --companies 1,3 --closing-year "$closing" >/dev/null

fresh() {
  c="$work/$1"
  cp -a "$tpl" "$c"
  base="$c/$rel"
  out="$work/$1.out"
  err="$work/$1.err"
}
# riapri ARGS... on $c; sets $status.
riapri_c() {
  status=0
  "$RIAPRI" "$@" --config "$conf" --drive "C=$c" --closing-year "$closing" </dev/null >"$out" 2>"$err" ||
    status=$?
}
expect_status() { [ "$status" -eq "$2" ] || fail "$1: exit $status, expected $2: $(cat "$out" "$err")"; }
arc() { echo "$base/dati/esercizi/Azienda_$1/$2/dati.mdb"; }
rows() { q "$1" "SELECT count(*) FROM MOV_MAG"; }
# plain_copy WHAT FILE ORIGINAL: FILE is a regular file, no link, with the
# bytes of ORIGINAL.
plain_copy() {
  [ -f "$2" ] && [ ! -L "$2" ] || fail "$1: $2 is no regular file"
  cmp -s "$2" "$3" || fail "$1: $2 does not hold the content behind the link"
}

# The targets of the links lie on a second file system where one may be
# mounted here, else outside the installation on the same one.
disk2="$work/disk2"
mkdir "$disk2"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64m riapri-test "$disk2" 2>/dev/null; then
  trap 'umount "$disk2" 2>/dev/null || true; rm -rf "$work"' EXIT
else
  echo "no second file system can be mounted here: the links lead outside the installation on the same one"
fi

# --- links: company 3's closing-year archive is a link to a file on the
# other disk, company 1's closing-year folder a link to a folder there. The
# run reopens both; nothing behind the links changes, the safety copy and
# the new year hold their content as regular files.
fresh links
mv "$(arc 3 "$closing")" "$disk2/dati3.mdb"
ln -s "$disk2/dati3.mdb" "$(arc 3 "$closing")"
mv "$base/dati/esercizi/Azienda_1/$closing" "$disk2/anno1"
ln -s "$disk2/anno1" "$base/dati/esercizi/Azienda_1/$closing"
cp "$disk2/dati3.mdb" "$work/dati3.before"
cp "$disk2/anno1/dati.mdb" "$work/dati1.before"
rows3=$(rows "$disk2/dati3.mdb")
[ "$rows3" -gt 0 ] || fail "links: the fixture's MOV_MAG is empty"
riapri_c run --yes
expect_status "links" 0
cmp -s "$disk2/dati3.mdb" "$work/dati3.before" || fail "links: the file behind the link changed"
cmp -s "$disk2/anno1/dati.mdb" "$work/dati1.before" || fail "links: the archive in the linked folder changed"
expect_eq "links: MOV_MAG behind the link" "$(rows "$disk2/dati3.mdb")" "$rows3"
plain_copy "links: safety copy" "$base/$copy/esercizi/Azienda_3/$closing/dati.mdb" "$work/dati3.before"
plain_copy "links: safety copy" "$base/$copy/esercizi/Azienda_1/$closing/dati.mdb" "$work/dati1.before"
[ ! -L "$base/$copy/esercizi/Azienda_1/$closing" ] || fail "links: the safety copy holds the folder link"
for n in 1 3; do
  y=$(arc "$n" "$new")
  [ -f "$y" ] && [ ! -L "$y" ] || fail "links: company $n's new-year archive is no regular file"
  expect_eq "links: company $n's new-year MOV_MAG" "$(rows "$y")" 0
done
[ -z "$(find "$base/$copy" "$base/dati/esercizi/Azienda_1/$new" "$base/dati/esercizi/Azienda_3/$new" -type l)" ] ||
  fail "links: links in the copies: $(find "$base/$copy" -type l)"

# --- the data folder itself a link to a folder on the other disk, one that
# has no work folder yet: the run makes it there and goes ahead, the safety
# copy holding the content.
fresh datalink
mv "$base/dati" "$disk2/nas_dati"
rm -rf "$disk2/nas_dati/Tmp"
ln -s "$disk2/nas_dati" "$base/dati"
riapri_c run --dry-run
expect_status "data folder a link: dry run" 0
riapri_c run --yes
expect_status "data folder a link: run" 0
[ -L "$base/dati" ] || fail "data folder a link: the link was replaced"
[ -d "$disk2/nas_dati/Tmp" ] || fail "data folder a link: no work folder behind the link"
plain_copy "data folder a link: safety copy" "$base/$copy/esercizi/Azienda_3/$closing/dati.mdb" \
  "$(arc 3 "$closing")"

# --- links above a new-year folder: a company folder, or `esercizi`, that
# is a link to a folder on the other disk. The closing year behind it is
# copied into the safety copy, but no new-year folder is made behind the
# link: its company is passed over (the dry run says so first) and the
# folder behind the link is left as it was.
for above in "esercizi/Azienda_1" "esercizi"; do
  fresh "above_${above//\//_}"
  behind="$disk2/behind_${above//\//_}"
  mv "$base/dati/$above" "$behind"
  ln -s "$behind" "$base/dati/$above"
  listing=$(cd "$behind" && find . | sort)
  riapri_c run --dry-run
  expect_status "link at $above: dry run" "$( [ "$above" = esercizi ] && echo 2 || echo 1)"
  grep -q "would be made under the symbolic link" "$out" ||
    fail "link at $above: the dry run does not name the link: $(cat "$out" "$err")"
  riapri_c run --yes
  expect_status "link at $above: run" "$( [ "$above" = esercizi ] && echo 2 || echo 1)"
  expect_eq "link at $above: the folder behind the link" "$(cd "$behind" && find . | sort)" "$listing"
done

# --- the carry-over into a new-year archive that is a link, or whose
# year folder is one, to a file on the other disk: refused, the file behind
# the link unchanged.
fresh carry
riapri_c run --yes
expect_status "carry: run" 0
for n in 1 3; do
  y=$(arc "$n" "$new")
  if [ "$n" -eq 1 ]; then
    behind="$disk2/carry_new1.mdb"
    mv "$y" "$behind"
    ln -s "$behind" "$y"
  else
    behind="$disk2/carry_year3/dati.mdb"
    mv "$(dirname "$y")" "$disk2/carry_year3"
    ln -s "$disk2/carry_year3" "$(dirname "$y")"
  fi
  cp "$behind" "$work/carry_before.mdb"
  for op in opening-stock open-items; do
    riapri_c "$op" --company "$n"
    expect_status "carry: $op into company $n's linked new year" 2
    grep -q "is reached through the symbolic link" "$out" "$err" ||
      fail "carry: $op into company $n: the link is not named: $(cat "$out" "$err")"
  done
  cmp -s "$behind" "$work/carry_before.mdb" || fail "carry: company $n: the file behind the link changed"
done

# --- ACLs, extended attributes and hard links: a named group's ACL and a
# default ACL, a user.* attribute, and a second name of the archive; the
# safety copy, the new year and a restore keep them.
if command -v setfacl >/dev/null && command -v setfattr >/dev/null; then
  fresh acl
  folder3="$base/dati/esercizi/Azienda_3/$closing"
  setfacl -m g:4242:rw "$(arc 3 "$closing")"
  setfacl -m g:4242:rwx "$folder3"
  setfacl -d -m g:4242:rwx "$folder3"
  setfattr -n user.riapri_prova -v velmora "$(arc 3 "$closing")"
  ln "$(arc 3 "$closing")" "$folder3/secondo.mdb"
  # kept WHAT ARCHIVE: its folder's ACLs and its own ACL and attribute.
  kept() {
    getfacl -cp "$2" 2>/dev/null | grep -qx "group:4242:rw-" || fail "$1: the archive's ACL is lost"
    getfacl -cp "$(dirname "$2")" 2>/dev/null | grep -qx "group:4242:rwx" || fail "$1: the folder's ACL is lost"
    getfacl -cpd "$(dirname "$2")" 2>/dev/null | grep -qx "group:4242:rwx" ||
      fail "$1: the folder's default ACL is lost"
    [ "$(getfattr --only-values -n user.riapri_prova "$2" 2>/dev/null)" = velmora ] ||
      fail "$1: the user.* attribute is lost"
  }
  one_file() { [ "$(stat -c %i "$2")" = "$(stat -c %i "$(dirname "$2")/secondo.mdb")" ] || fail "$1: hard link split"; }
  riapri_c run --yes
  expect_status "acl run" 0
  kept "safety copy" "$base/$copy/esercizi/Azienda_3/$closing/dati.mdb"
  one_file "safety copy" "$base/$copy/esercizi/Azienda_3/$closing/dati.mdb"
  kept "new year" "$(arc 3 "$new")"
  one_file "new year" "$(arc 3 "$new")"
  # The data folder loses them; restore brings the safety copy's back.
  setfacl -b "$(arc 3 "$closing")" "$folder3"
  setfattr -x user.riapri_prova "$(arc 3 "$closing")"
  riapri_c restore --from "$copy" --yes
  expect_status "acl restore" 0
  kept "restore" "$(arc 3 "$closing")"
  one_file "restore" "$(arc 3 "$closing")"
else
  echo "setfacl/setfattr (packages acl, attr) missing: the ACL and attribute cases are skipped"
fi

# --- interrupted work: one member of the product's group is killed during
# the safety copy, then during a restore's copy; another member's next run
# and `riapri restore` clear what they left.
if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  echo "interrupted work of another member: skipped, needs root, useradd and runuser"
  finish links_and_copies_test "all cases passed"
fi
group=riapri_l$$
users=(riapri_p$$ riapri_q$$)
shared=$(mktemp -d /tmp/riapri-links.XXXXXX)
cleanup() {
  umount "$disk2" 2>/dev/null || true
  for u in "${users[@]}"; do userdel "$u" 2>/dev/null || true; done
  groupdel "$group" 2>/dev/null || true
  rm -rf "$shared" "$work"
}
trap cleanup EXIT
groupadd "$group"
for u in "${users[@]}"; do useradd -M -N -g "$group" -s /bin/sh "$u"; done
chmod 755 "$shared"
cp "$RIAPRI" "$shared/riapri"
cp "$conf" "$shared/riapri.conf"
chmod 644 "$shared/riapri.conf"
c="$shared/c"
"$RIAPRI_INSTALLATION" "$c" --companies 1,3 --closing-year "$closing" >/dev/null
chown -R "${users[0]}:$group" "$c"
chmod -R g+w "$c"
find "$c" -type d -exec chmod g+s {} +
base="$c/$rel"
# A big enough file that the copy is seen halfway.
head -c $((8 << 20)) /dev/urandom >"$base/dati/grande.bin"
chown "${users[0]}:$group" "$base/dati/grande.bin"
as() {  # as USER [VAR=VALUE...] ARGS...: riapri run by USER; $status, $out
  local user=$1
  shift
  set +e
  out=$(cd "$shared" && runuser -u "$user" -- env RIAPRI_DEFAULT_CONFIG="$shared/riapri.conf" "$@" \
    --closing-year "$closing" --drive "C=$c" </dev/null 2>&1)
  status=$?
  set -e
}
leftovers() { find "$base" -maxdepth 1 \( -name '.~riapri-*' -o -name 'riapri_ripristino_in_corso*' \); }

as "${users[0]}" RIAPRI_TEST_KILL_AT="safety copying" "$shared/riapri" run --yes
if [ "$status" -ne 137 ]; then
  echo "this build has no test points: the killed runs are skipped"
  finish links_and_copies_test "all cases passed"
fi
[ -n "$(leftovers)" ] || fail "killed run: no temporary copy left to clear"
as "${users[1]}" "$shared/riapri" run --yes
[ "$status" -eq 0 ] || fail "other member's run after a killed one: exit $status: $out"
[ -z "$(leftovers)" ] || fail "killed run: left behind: $(leftovers)"
[ -f "$base/$copy/grande.bin" ] || fail "other member's run: no safety copy"

as "${users[0]}" RIAPRI_TEST_KILL_AT=copying "$shared/riapri" restore --from "$copy" --yes
expect_eq "restore killed while copying" "$status" 137
[ -n "$(leftovers)" ] || fail "killed restore: nothing left to clear"
as "${users[1]}" "$shared/riapri" restore --yes
[ "$status" -eq 0 ] || fail "other member's restore after a killed one: exit $status: $out"
[ -z "$(leftovers)" ] || fail "killed restore: left behind: $(leftovers)"
as "${users[1]}" "$shared/riapri" run --dry-run
grep -q "restore is pending" <<<"$out" && fail "a restore still pending: $out"

finish links_and_copies_test "all cases passed"
