#!/usr/bin/env bash
# Times the three carry-over subcommands against the sqlite3 shell doing the
# same work set-based, on one archive of 50,000 articles, 1,000,000 warehouse
# movements and 100,000 open items. Each pair alternates, RUNS times (default
# 3), on fresh copies; prints the medians, their ratio and our peak RSS.
#
#   bench/carry_over_vs_sql.sh
#   RUNS=5 RIAPRI=build/release/src/riapri \
#     RIAPRI_INSTALLATION=build/release/tools/riapri-installation bench/carry_over_vs_sql.sh
#
# The installation is generated once and kept under bench/cache/. The new
# year is the closing year copied, its warehouse and accounting movements
# emptied and its warehouse counter set to 0, as the rollover leaves it.
# - stock-recompute --year 2023 vs one UPDATE ... FROM (GROUP BY CodArt) on
#   the closing year (zeroing included);
# - opening-stock vs INSERT ... SELECT of the opening movements with the
#   counter, plus the same set-based stock UPDATE (the subcommand recomputes
#   the stock after writing the movements);
# - open-items vs INSERT ... SELECT of the open items with the counter.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# The programs read no settings from the source tree: name the shipped file.
export RIAPRI_DEFAULT_CONFIG=${RIAPRI_DEFAULT_CONFIG:-$root/config/riapri.conf}
runs=${RUNS:-3}
cache="$here/cache"

riapri=${RIAPRI:-}
generator=${RIAPRI_INSTALLATION:-}
if [[ -z "$riapri" || -z "$generator" ]]; then
  build="$root/build/carry-bench-release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIAPRI_TESTS=OFF \
    -DRIAPRI_BENCH=OFF >/dev/null
  cmake --build "$build" --target riapri riapri-installation >/dev/null
  riapri="$build/src/riapri"
  generator="$build/tools/riapri-installation"
fi

inst="$cache/carry-50k-1m-100k"
company_rel="Program files/Zerbix Soluzioni Velmora/dati/esercizi/Azienda_1"
if [[ ! -e "$inst/.complete" ]]; then
  rm -rf "$inst"
  echo "generating $inst ..." >&2
  "$generator" "$inst" --companies 1 --articles 50000 --warehouse-movements 1000000 \
    --open-items 100000 --accounting-movements 150000 >/dev/null
  touch "$inst/.complete"
fi

work="$cache/carry-work"
old="$work/c/$company_rel/2023/dati.mdb"
new="$work/c/$company_rel/2024/dati.mdb"

fresh() {  # a fresh copy of the installation with its new year, flushed
  rm -rf "$work"
  mkdir -p "$work"
  cp -a "$inst" "$work/c"
  mkdir -p "$(dirname "$new")"
  cp "$old" "$new"
  sqlite3 "$new" "delete from MOV_MAG; delete from MOV_CONT; update CONTATORI set Progr_Mov_Mag = 0;"
  sync
}

rss_file="$cache/carry-rss.txt"
cpu_file="$cache/carry-cpu.txt"
timed() {  # prints the wall time of function $1 in seconds; peak RSS in $rss_file,
           # user + system CPU seconds in $cpu_file
  local t0=$EPOCHREALTIME
  if ! /usr/bin/time -f "%M %U %S" -o "$rss_file" bash -c "$1" >/dev/null; then
    echo "$1 failed" >&2
    exit 1
  fi
  local t1=$EPOCHREALTIME
  awk '{ printf "%.2f\n", $2 + $3 }' "$rss_file" >"$cpu_file"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

stock_update="
update ANAG_ART set giacenza1 = 0, giacenza2 = 0;
update ANAG_ART set Giacenza1 = coalesce(s.q1, 0), giacenza2 = coalesce(s.q2, 0),
  giacenza3 = coalesce(s.q3, 0), giacenza4 = coalesce(s.q4, 0), giacenza5 = coalesce(s.q5, 0)
from (select CodArt as c,
        sum(case when Dep = '01' then Qta end) as q1, sum(case when Dep = '02' then Qta end) as q2,
        sum(case when Dep = '03' then Qta end) as q3, sum(case when Dep = '04' then Qta end) as q4,
        sum(case when Dep = '05' then Qta end) as q5
      from MOV_MAG group by CodArt) as s
where ANAG_ART.CodArt = s.c;"

sql_stock() { sqlite3 "$old" "begin; $stock_update commit;"; }

sql_opening() {
  sqlite3 "$new" "attach '$old' as o; begin;
insert into MOV_MAG(Progr_Mov_Mag, DataMov, Dep, Carico_Scarico, DescrMov, oRAMov, TipoMov,
  CodCliFor, TipoCliFor, TipoDoc, DataDoc, CodArt, CodIva, CostoMedio, CostoUltimo,
  CostoStandard, Qta, NumDoc)
select (select Progr_Mov_Mag from CONTATORI) + row_number() over (order by a.rowid, d.k) - 1,
  '2024-01-01', d.dep, 'C', 'RIPORTO DA ESERCIZIO PRECEDENTE', time('now', 'localtime'),
  'RIAPERTURA', 'ZERBIX', 'F', 'RIAPERTURA', '2024-01-01', a.CodArt, a.CodIva, a.CostoMedio,
  a.CostoUltimo, a.CostoStandard, case d.k when 1 then a.Giacenza1 else a.Giacenza2 end, '0'
from o.ANAG_ART as a, (select 1 as k, '01' as dep union all select 2, '02') as d
where case d.k when 1 then a.Giacenza1 else a.Giacenza2 end <> 0;
update CONTATORI set Progr_Mov_Mag = Progr_Mov_Mag + changes();
commit; begin; $stock_update commit;"
}

sql_open_items() {
  sqlite3 "$new" "attach '$old' as o; begin;
insert into MOV_CONT(progr_mov_cont, ID_MOV_CONT, Data_Mov_Cont, DESCRIZIONE_OPERAZIONE, Tipo_Mov,
  Tipo_Documento, Numero_Documento, UltimoAggiornamento, TipoCliFor, CodCliFor, CodAgente,
  ID_Generico, Sezione, Imponibile_Mov_Cont, Imposta_Mov_Cont, Totale_Mov_Cont, Dep,
  Giorni_Scadenza, ID_PARTITA, Stato_Partita, Cod_Cantiere, Cod_SubCantiere, \"User\")
select (select Progr_mov_cont from CONTATORI) + row_number() over (order by m.rowid),
  substr(m.Data_Mov_Cont, 1, 4) || '*' || trim(m.TipoCliFor) || '*' || m.CodCliFor || '*' ||
  trim(m.Tipo_Documento) || '*' || trim(m.Numero_Documento), m.Data_Mov_Cont,
  trim(upper(substr(m.Descrizione_Operazione, 1, 254))), trim(upper(m.Tipo_Mov)),
  m.Tipo_Documento, cast(m.Numero_Documento as real), datetime('now', 'localtime'),
  m.TipoCliFor, m.CodCliFor, m.CodAgente, m.ID_Generico, m.Sezione,
  nullif(m.Imponibile_Mov_Cont, 0), nullif(m.Imposta_Mov_Cont, 0), nullif(m.Totale_Mov_Cont, 0),
  m.Dep, coalesce(m.Giorni_Scadenza, 0), m.ID_PARTITA, m.Stato_Partita, 0, 0, 'Operatore'
from o.MOV_CONT as m where m.Stato_Partita is null;
update CONTATORI set Progr_mov_cont = Progr_mov_cont + changes();
commit;"
}

ours_stock() { "$riapri" stock-recompute --company 1 --year 2023 --drive "C=$work/c"; }
ours_opening() { "$riapri" opening-stock --company 1 --drive "C=$work/c"; }
ours_open_items() { "$riapri" open-items --company 1 --drive "C=$work/c"; }

export riapri work old new stock_update
export -f sql_stock sql_opening sql_open_items ours_stock ours_opening ours_open_items

for pair in stock opening open_items; do
  ours=() sql=() rss=() ours_cpu=() sql_cpu=()
  for ((r = 1; r <= runs; r++)); do
    fresh
    ours+=("$(timed "ours_$pair")")
    rss+=("$(cut -d' ' -f1 "$rss_file")")
    ours_cpu+=("$(cat "$cpu_file")")
    fresh
    sql+=("$(timed "sql_$pair")")
    sql_cpu+=("$(cat "$cpu_file")")
    echo "$pair run $r: riapri ${ours[-1]} s (cpu ${ours_cpu[-1]} s, peak RSS ${rss[-1]} KiB)," \
      "sqlite3 ${sql[-1]} s (cpu ${sql_cpu[-1]} s)" >&2
  done
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_sql=$(printf '%s\n' "${sql[@]}" | median)
  c_ours=$(printf '%s\n' "${ours_cpu[@]}" | median)
  c_sql=$(printf '%s\n' "${sql_cpu[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  awk -v p="$pair" -v a="$m_ours" -v b="$m_sql" -v ca="$c_ours" -v cb="$c_sql" -v m="$m_rss" 'BEGIN {
    printf "%-11s wall: riapri %7.3f s  sqlite3 %7.3f s  ratio %5.2f | cpu: riapri %6.2f s  sqlite3 %6.2f s  ratio %5.2f | peak RSS %.1f MB\n",
      p, a, b, a / b, ca, cb, ca / cb, m / 1024 }'
done
rm -rf "$work"
