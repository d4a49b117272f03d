#!/usr/bin/env bash
# The whole `riapri run` against the same work done by standard tools: `cp -a`
# of the data folder (the safety copy) and of each company's year folder, then
# the sqlite3 shell running the same deletes and counter reset in one
# transaction per archive. Runs alternate, each on a fresh copy of one
# generated installation; prints each time, the medians and their ratio.
#
# usage: bench/run_vs_cp.sh [BUILD_DIR] [MOVEMENTS] [ROUNDS]
#   BUILD_DIR  a Release build holding src/riapri and tools/riapri-installation
#              (default build/release)
#   MOVEMENTS  warehouse movements per company archive (default 1000000)
#   ROUNDS     runs of each side (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
# The programs read no settings from the source tree: name the shipped file.
export RIAPRI_DEFAULT_CONFIG=${RIAPRI_DEFAULT_CONFIG:-$(pwd)/config/riapri.conf}
build=${1:-build/release}
movements=${2:-1000000}
rounds=${3:-3}
riapri="$build/src/riapri"
generator="$build/tools/riapri-installation"
[ -x "$riapri" ] && [ -x "$generator" ] || {
  echo "build riapri and riapri-installation in $build first" >&2
  exit 2
}

# The years follow today's date, so the date gate lets the run through.
closing=$(($(date +%Y) - 1))
new=$((closing + 1))
copy_name=Copia_dati_$(date +%d%m%Y)
companies=(1 2 3)

# One generated installation, kept between invocations (bench/cache is not
# tracked).
template="bench/cache/run_vs_cp-$movements-$closing"
if [ ! -d "$template" ]; then
  echo "generating 3 companies x $movements warehouse movements in $template ..." >&2
  rm -rf "$template.tmp"
  "$generator" "$template.tmp" --companies 1,2,3 --closing-year "$closing" \
    --warehouse-movements "$movements" >/dev/null
  mv "$template.tmp" "$template"
fi
rel_base="Program files/Zerbix Soluzioni Velmora"

work=$(mktemp -d "${TMPDIR:-/tmp}/run_vs_cp.XXXXXX")
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/c"
  cp -a "$template" "$work/c"
  sync
}
now() { date +%s.%N; }

# What the initialisation does to one archive, in the sqlite3 shell.
purge_sql() {
  local counters="Progr_Fatture=0, Progr_ddt=0, Progr_OrdFor=0, Progr_Carico_Merce=0,"
  counters+=" Progr_Preventivo=0, Progr_Bolla=0,"
  for k in $(seq 1 20); do counters+=" Progr_$k=0,"; done
  counters+=" Codice_Libero=0, Contatore_Corpo_Documenti=0, Progr_Mov_Mag=0,"
  counters+=" Progr_Mov_Provv=0, Progr_Mov_Trasp=0, Progr_Mov_Iva=0"
  local docs=""
  # Tables of the active document types that are not kept whole.
  docs=$(sqlite3 "$1" "select Nome_Tabella_Archiviazione_dati_documento from CAUSALI
    where Attivazione_causale = -1 and Nome_Tabella_Archiviazione_dati_documento is not null
    and Nome_Tabella_Archiviazione_dati_documento not in
    ('DISTINTA_BASE','LISTINO_AUTO_1','ORDINE_CLIENTE')" |
    while read -r t; do echo "delete from \"T_$t\"; delete from \"C_$t\";"; done)
  cat <<SQL
begin;
delete from MOV_MAG; delete from MOV_IVA; delete from MOV_PROVV; delete from MOV_TRASP;
delete from SCADENZIARIO where scadenza < '$closing-12-31';
$docs
update CONTATORI set $counters where rowid = (select min(rowid) from CONTATORI);
commit;
SQL
}

run_riapri() {
  fresh
  local t0 t1
  t0=$(now)
  "$riapri" run --drive "C=$work/c" --yes --closing-year "$closing" >"$work/riapri.out" 2>&1 || {
    echo "riapri run failed:" >&2
    tail -5 "$work/riapri.out" >&2
    exit 1
  }
  t1=$(now)
  [ "$(sqlite3 "$work/c/$rel_base/dati/esercizi/Azienda_2/$new/dati.mdb" \
    'select count(*) from MOV_MAG')" = 0 ] || {
    echo "riapri run left MOV_MAG full" >&2
    exit 1
  }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

run_tools() {
  fresh
  local base="$work/c/$rel_base" t0 t1 n sql
  # The statements are prepared before the clock starts.
  sql=$(purge_sql "$base/dati/esercizi/Azienda_1/$closing/dati.mdb")
  t0=$(now)
  mkdir -p "$base/dati/Tmp"
  cp -a "$base/dati" "$base/$copy_name"
  for n in "${companies[@]}"; do
    cp -a "$base/dati/esercizi/Azienda_$n/$closing" "$base/dati/esercizi/Azienda_$n/$new"
  done
  for n in "${companies[@]}"; do
    sqlite3 "$base/dati/esercizi/Azienda_$n/$new/dati.mdb" <<<"$sql"
  done
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$(((${#@} + 1) / 2))p"; }

a=()
b=()
for ((i = 1; i <= rounds; i++)); do
  a+=("$(run_riapri)")
  b+=("$(run_tools)")
  echo "round $i: riapri run ${a[-1]} s, cp -a + sqlite3 ${b[-1]} s" >&2
done
ma=$(median "${a[@]}")
mb=$(median "${b[@]}")
ratio=$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f", a / b }')
echo "companies: ${#companies[@]}, warehouse movements each: $movements, rounds: $rounds"
echo "riapri run:     median $ma s (${a[*]})"
echo "cp -a + sqlite3: median $mb s (${b[*]})"
echo "ratio: $ratio (target <= 1.5)"
