# Sourced by the restore scripts after common.sh: a template installation of
# companies 1 and 3, riapri run on a drive, and the state of a tree to compare.
tpl="$work/tpl"
"$RIAPRI_INSTALLATION" "$tpl" --companies 1,3 --closing-year "$closing" >/dev/null
riapri_on() {  # riapri_on DRIVE ARGS...: status in $status, output in $out
  local drive=$1
  shift
  set +e
  out=$("$RIAPRI" "$@" --closing-year "$closing" --drive "C=$drive" </dev/null 2>&1)
  status=$?
  set -e
}
# Every entry of a tree with its type, mode, owners, time, size and link.
meta() { (cd "$1" && find . -printf '%P %y %m %U %G %T@ %s %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
