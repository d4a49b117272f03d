# Sourced by end-to-end scripts after common.sh: real processes that hold an
# archive the way another program of the installation would. Each holder is a
# `sqlite3` shell fed through a fifo, so that the script decides when it
# commits, rolls back or dies.
#
#   holder_start NAME ARCHIVE      start a shell on ARCHIVE
#   holder_send NAME SQL           send it SQL; a line "ready" is printed by
#                                  holder_ready
#   holder_ready NAME              sends "SELECT 'ready';" and waits for it
#   holder_end NAME                closes its input and waits for it to end
#   holder_kill NAME               SIGKILL: whatever it held is left on disk
#
# Ready-made holders (each started, then waited for):
#   hold_immediate NAME ARCHIVE    one committed MOV_MAG row (900001), then a
#                                  BEGIN IMMEDIATE with a second row (900002)
#                                  not yet committed
#   hold_spilled NAME ARCHIVE      an uncommitted change big enough to spill
#                                  into the file (live journal beside it)
#   wal_killed ARCHIVE             the archive in WAL mode, a committed MOV_MAG
#                                  row (900003), the writer killed with -9:
#                                  -wal and -shm stay behind, no one holds them

# A descriptor that never has data: `read -t` on it waits without a process.
mkfifo "$work/.holders_tick"
exec {holders_tick}<>"$work/.holders_tick"

declare -A holder_pid holder_fd

holder_start() {
  local name=$1 archive=$2 fd
  rm -f "$work/holder_$name.in" && mkfifo "$work/holder_$name.in"
  sqlite3 -batch "$archive" <"$work/holder_$name.in" >"$work/holder_$name.out" 2>&1 &
  holder_pid[$name]=$!
  exec {fd}>"$work/holder_$name.in"
  holder_fd[$name]=$fd
}

holder_send() { echo "$2" >&"${holder_fd[$1]}"; }

# Waits until the holder printed "ready" (returns 1 when it died first).
holder_ready() {
  local name=$1
  holder_send "$name" "SELECT 'ready';"
  until grep -qx ready "$work/holder_$name.out"; do
    kill -0 "${holder_pid[$name]}" 2>/dev/null || {
      echo "holder $name ended: $(cat "$work/holder_$name.out")" >&2
      return 1
    }
    read -r -t 0.01 -u "$holders_tick" || true
  done
  : >"$work/holder_$name.out"
}

holder_end() {
  local name=$1 fd=${holder_fd[$1]}
  exec {fd}>&-
  wait "${holder_pid[$name]}" 2>/dev/null || true
}

holder_kill() {
  local name=$1
  kill -KILL "${holder_pid[$name]}"
  wait "${holder_pid[$name]}" 2>/dev/null || true
  local fd=${holder_fd[$name]}
  exec {fd}>&-
}

hold_immediate() {
  holder_start "$1" "$2"
  holder_send "$1" "INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (900001, 'HELD');
    BEGIN IMMEDIATE; INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (900002, 'HELD');"
  holder_ready "$1"
}

# True when the rollback journal $1 can change its database: SQLite writes
# its magic number once the journal is synced, before any page changes.
live_journal() {
  [ -s "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = d9d505f920a163d7 ]
}

hold_spilled() {
  holder_start "$1" "$2"
  # A cache of 10 pages cannot hold the change: pages go to the file
  # before any commit.
  holder_send "$1" "PRAGMA cache_size=10; BEGIN;
    INSERT INTO MOV_CONT SELECT * FROM MOV_CONT; INSERT INTO MOV_CONT SELECT * FROM MOV_CONT;
    UPDATE MOV_CONT SET DESCRIZIONE_OPERAZIONE = 'HELD ' || DESCRIZIONE_OPERAZIONE;"
  holder_ready "$1"
  live_journal "$2-journal" || {
    echo "hold_spilled: no live journal beside $2" >&2
    return 1
  }
}

wal_killed() {
  holder_start wal "$1"
  holder_send wal "PRAGMA journal_mode=WAL;
    INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (900003, 'WAL');"
  holder_ready wal
  holder_kill wal
  [ -s "$1-wal" ] && [ -e "$1-shm" ] || {
    echo "wal_killed: no -wal and -shm beside $1" >&2
    return 1
  }
}
