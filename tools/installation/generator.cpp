#include "installation/generator.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "archive/initialisation.h"
#include "layout/installation_layout.h"
#include "platform/db/workgroup.h"
#include "platform/fs/path_map.h"

namespace riapri::installation {
namespace {

namespace fs = std::filesystem;

// A small generator of our own (splitmix64), so that a seed gives the same
// archive with every compiler and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, n); n > 0.
  long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
  long between(long lo, long hi) { return lo + below(hi - lo + 1); }

 private:
  std::uint64_t state_;
};

// ---------------------------------------------------------------- host paths

// The host path of a Windows path on drive C:, each existing component found
// without regard to case (the tree names one folder with several spellings),
// a missing one kept as written.
fs::path to_host(const fs::path& drive_c, std::string_view windows_path) {
  platform::fs::PathMap map;
  map.map("C:", drive_c);
  return map.to_host(windows_path);
}

// The host folder of a Windows path, created when missing.
fs::path make_folder(const fs::path& drive_c, std::string_view windows_folder) {
  // Created one component at a time, so that every component already there
  // is reused whatever its capitals.
  std::string prefix(windows_folder.substr(0, 2));
  std::string_view rest = windows_folder.substr(2);
  fs::path host = drive_c;
  fs::create_directories(host);
  while (!rest.empty()) {
    const auto sep = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    if (part.empty()) continue;
    prefix += "\\";
    prefix += part;
    host = to_host(drive_c, prefix);
    fs::create_directory(host);
  }
  return host;
}

// Folder part of a Windows file path ("C:\a\b.mdb" -> "C:\a").
std::string_view windows_parent(std::string_view path) {
  return path.substr(0, path.find_last_of('\\'));
}

// ------------------------------------------------------------------- SQLite

class Db {
 public:
  explicit Db(const fs::path& file) : file_(file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      fail("cannot create");
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      const std::string text = msg ? msg : "";
      sqlite3_free(msg);
      throw std::runtime_error(file_.string() + ": " + text + " in: " + sql.substr(0, 80));
    }
  }
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + file_.string() + ": " +
                             (db_ ? sqlite3_errmsg(db_) : "out of memory"));
  }
  sqlite3* handle() const { return db_; }

 private:
  fs::path file_;
  sqlite3* db_ = nullptr;
};

// A prepared insert; bind values by position from 1, then step().
class Insert {
 public:
  Insert(Db& db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
      db.fail("cannot prepare an insert into");
  }
  ~Insert() { sqlite3_finalize(stmt_); }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  // Text values must outlive step(): the statement does not copy them.
  Insert& text(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    return *this;
  }
  Insert& integer(int i, long long v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Insert& real(int i, double v) {
    sqlite3_bind_double(stmt_, i, v);
    return *this;
  }
  Insert& null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  void step() {
    if (sqlite3_step(stmt_) != SQLITE_DONE) db_.fail("cannot insert into");
    sqlite3_reset(stmt_);
  }

 private:
  Db& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// ------------------------------------------------------------------- schema

// Every table and column of a company archive that the program reads or
// writes, in the stand-in types: text NOCASE, numbers REAL or INTEGER, dates
// and times as ISO text under DATE / DATETIME / TIME, booleans -1 / 0.
constexpr const char* kSchema[] = {
    "create table AZIENDE(ID_Azienda TEXT COLLATE NOCASE PRIMARY KEY,"
    " Ragione_Sociale1 TEXT COLLATE NOCASE, Partita_Iva TEXT COLLATE NOCASE)",

    "create table ANAG_ART(CodArt TEXT COLLATE NOCASE, DescrArt TEXT COLLATE NOCASE,"
    " Giacenza1 REAL, giacenza2 REAL, giacenza3 REAL, giacenza4 REAL, giacenza5 REAL,"
    " CodIva TEXT COLLATE NOCASE, CostoStandard REAL, CostoMedio REAL, CostoUltimo REAL)",

    "create table MOV_MAG(Progr_Mov_Mag INTEGER, DataMov DATE, oRAMov TIME,"
    " Dep TEXT COLLATE NOCASE, Carico_Scarico TEXT COLLATE NOCASE, DescrMov TEXT COLLATE NOCASE,"
    " TipoMov TEXT COLLATE NOCASE, CodCliFor TEXT COLLATE NOCASE, TipoCliFor TEXT COLLATE NOCASE,"
    " TipoDoc TEXT COLLATE NOCASE, DataDoc DATE, NumDoc TEXT COLLATE NOCASE,"
    " CodArt TEXT COLLATE NOCASE, CodIva TEXT COLLATE NOCASE, CostoMedio REAL,"
    " CostoUltimo REAL, CostoStandard REAL, Qta REAL)",

    "create table MOV_CONT(progr_mov_cont INTEGER, ID_MOV_CONT TEXT COLLATE NOCASE,"
    " Data_Mov_Cont DATE, DESCRIZIONE_OPERAZIONE TEXT COLLATE NOCASE,"
    " Tipo_Mov TEXT COLLATE NOCASE, Tipo_Documento TEXT COLLATE NOCASE, Numero_Documento REAL,"
    " UltimoAggiornamento DATETIME, TipoCliFor TEXT COLLATE NOCASE, CodCliFor TEXT COLLATE NOCASE,"
    " CodAgente TEXT COLLATE NOCASE, ID_Generico TEXT COLLATE NOCASE, Sezione TEXT COLLATE NOCASE,"
    " Imponibile_Mov_Cont REAL, Imposta_Mov_Cont REAL, Totale_Mov_Cont REAL,"
    " Dep TEXT COLLATE NOCASE, Giorni_Scadenza INTEGER, ID_PARTITA TEXT COLLATE NOCASE,"
    " Stato_Partita TEXT COLLATE NOCASE, Cod_Cantiere REAL, Cod_SubCantiere REAL,"
    " \"User\" TEXT COLLATE NOCASE)",

    "create table CAUSALI(Tipo_Causale TEXT COLLATE NOCASE,"
    " Nome_Tabella_Archiviazione_dati_documento TEXT COLLATE NOCASE,"
    " Attivazione_causale INTEGER)",

    "create table SCADENZIARIO(ID_Scadenza INTEGER, scadenza DATE, CodCliFor TEXT COLLATE NOCASE,"
    " Importo REAL, Descrizione TEXT COLLATE NOCASE)",

    "create table MOV_IVA(Progr_Mov_Iva INTEGER, Data_Mov DATE, CodIva TEXT COLLATE NOCASE,"
    " Imponibile REAL, Imposta REAL)",

    "create table MOV_PROVV(Progr_Mov_Provv INTEGER, Data_Mov DATE, CodAgente TEXT COLLATE NOCASE,"
    " Importo REAL)",

    "create table MOV_TRASP(Progr_Mov_Trasp INTEGER, Data_Mov DATE, Vettore TEXT COLLATE NOCASE,"
    " Colli INTEGER)",
};

// Counters of CONTATORI: those the initialisation resets, in its order, then
// the accounting counter that it keeps.
std::vector<std::string> counter_names() {
  std::vector<std::string> names = archive::reset_counter_names();
  names.emplace_back("Progr_mov_cont");
  return names;
}

// Document types: table stem (empty: Null) and whether the type is active.
struct DocumentType {
  const char* tipo;
  const char* stem;
  bool active;
};
constexpr DocumentType kDocumentTypes[] = {
    {"FT", "FATTURE", true},        {"DDT", "DDT", true},           {"DB", "DISTINTA_BASE", true},
    {"LA", "LISTINO_AUTO_1", true}, {"OC", "ORDINE_CLIENTE", true}, {"PR", "PREVENTIVI", false},
    {"NC", nullptr, true},  // an active type without document tables
};

// ------------------------------------------------------------------- values

struct Date {
  int y, m, d;
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}
Date random_date(Random& r, int year) {
  const int m = static_cast<int>(r.between(1, 12));
  return {year, m, static_cast<int>(r.between(1, month_days(year, m)))};
}
// Writes "YYYY-MM-DD" into `buf` (11 bytes) and returns a view of it.
std::string_view iso(char* buf, Date d) {
  std::snprintf(buf, 11, "%04d-%02d-%02d", d.y, d.m, d.d);
  return {buf, 10};
}

std::string article_code(long i) {
  // Every seventh code carries an apostrophe, as the product allows.
  char buf[32];
  if (i % 7 == 3)
    std::snprintf(buf, sizeof buf, "L'ART%05ld", i);
  else
    std::snprintf(buf, sizeof buf, "ART%05ld", i);
  return buf;
}

constexpr const char* kDescriptions[] = {
    "Vite a testa svasata Ø 4 – acciaio",    "Bullone zincato più resistente",
    "Guarnizione per caldaia città",         "Cassetta attrezzi «professionale»",
    "Rondella piana 8 mm, qualità extra",    "Tubo flessibile 1/2\" per l'acqua",
    "Colla epossidica bicomponente è forte", "Nastro isolante nero 19×20",
};
constexpr const char* kDeposits[] = {"01", "02", "03", "04", "05"};
constexpr const char* kOddDeposits[] = {"06", "1", "001"};

// -------------------------------------------------------------- company data

void write_company(Db& db, int company, int closing_year, const Sizes& sizes, unsigned seed) {
  Random r(static_cast<std::uint64_t>(seed) * 1000003u + static_cast<std::uint64_t>(company));
  char d1[16], d2[16], t1[16], dt[32], b1[64], b2[64], b3[96];

  {
    Insert ins(db, "insert into AZIENDE values(?1, ?2, ?3)");
    const std::string id = layout::company_folder_name(company);
    const std::string name = "Ditta dell'Òrto & Figli S.r.l. n° " + std::to_string(company);
    const std::string vat = "0" + std::to_string(1234567890 + company);
    ins.text(1, id).text(2, name).text(3, vat).step();
  }

  // Articles; their stocks are the sums of their movements per deposit.
  const long n_articles = std::max(1L, sizes.articles);
  std::vector<std::string> codes;
  codes.reserve(static_cast<std::size_t>(n_articles));
  for (long i = 1; i <= n_articles; ++i) codes.push_back(article_code(i));
  std::vector<std::array<double, 5>> stock(static_cast<std::size_t>(n_articles), {0, 0, 0, 0, 0});
  std::vector<std::array<double, 3>> costs(static_cast<std::size_t>(n_articles));
  for (auto& c : costs) {
    c[0] = static_cast<double>(r.between(100, 50000)) / 100.0;  // standard
    c[1] = static_cast<double>(r.between(100, 50000)) / 100.0;  // average
    c[2] = static_cast<double>(r.between(100, 50000)) / 100.0;  // last
  }

  {
    Insert ins(db,
               "insert into MOV_MAG values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
               " ?14, ?15, ?16, ?17, ?18)");
    for (long i = 1; i <= sizes.warehouse_movements; ++i) {
      const long a = r.below(n_articles);
      const long dep_pick = r.below(100);
      const char* dep = dep_pick < 2 ? kOddDeposits[r.below(3)] : kDeposits[dep_pick % 5];
      const bool load = r.below(3) != 0;
      // Quarters keep every sum exact in binary floating point.
      double qta = static_cast<double>(r.between(1, 400)) / 4.0;
      if (!load) qta = -qta;
      if (dep_pick >= 2)
        stock[static_cast<std::size_t>(a)][static_cast<std::size_t>(dep_pick % 5)] += qta;
      const Date date = random_date(r, closing_year);
      std::snprintf(t1, sizeof t1, "%02ld:%02ld:%02ld", r.between(7, 19), r.below(60), r.below(60));
      std::snprintf(b1, sizeof b1, "%s %s", load ? "Carico" : "Scarico",
                    kDescriptions[r.below(std::size(kDescriptions))]);
      std::snprintf(b2, sizeof b2, "%s%04ld", load ? "F" : "C", r.between(1, 300));
      std::snprintf(b3, sizeof b3, "%ld", r.between(1, 5000));
      const auto& c = costs[static_cast<std::size_t>(a)];
      ins.integer(1, i)
          .text(2, iso(d1, date))
          .text(3, t1)
          .text(4, dep)
          .text(5, load ? "C" : "S")
          .text(6, b1)
          .text(7, load ? "ACQUISTO" : "VENDITA")
          .text(8, b2)
          .text(9, load ? "F" : "C")
          .text(10, load ? "DDT" : "FT")
          .text(11, d1)
          .text(12, b3)
          .text(13, codes[static_cast<std::size_t>(a)])
          .text(14, "22")
          .real(15, c[1])
          .real(16, c[2])
          .real(17, c[0])
          .real(18, qta)
          .step();
    }
  }

  {
    Insert ins(db, "insert into ANAG_ART values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    for (long i = 0; i < n_articles; ++i) {
      const auto& s = stock[static_cast<std::size_t>(i)];
      const auto& c = costs[static_cast<std::size_t>(i)];
      std::snprintf(b1, sizeof b1, "%s (%ld)", kDescriptions[i % std::size(kDescriptions)], i + 1);
      ins.text(1, codes[static_cast<std::size_t>(i)]).text(2, b1);
      for (int k = 0; k < 5; ++k) ins.real(3 + k, s[static_cast<std::size_t>(k)]);
      ins.text(8, i % 10 == 9 ? "10" : "22").real(9, c[0]).real(10, c[1]).real(11, c[2]).step();
    }
  }

  // Accounting movements: exactly `open_items` of them open (Stato_Partita
  // Null), spread evenly over the table.
  const long n_cont = sizes.accounting_movements;
  const long n_open = std::clamp(sizes.open_items, 0L, n_cont);
  {
    Insert ins(db,
               "insert into MOV_CONT values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
               " ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
    for (long i = 0; i < n_cont; ++i) {
      const bool open = (i + 1) * n_open / n_cont > i * n_open / n_cont;
      const bool customer = r.below(2) == 0;
      const char* tipo_doc = customer ? "FT" : "FA";
      const long num = r.between(1, 999);
      const Date date = random_date(r, closing_year);
      iso(d1, date);
      std::snprintf(d2, sizeof d2, "%05ld", r.between(1, 300));  // customer/supplier code
      std::snprintf(b1, sizeof b1, "%d*%s*%s*%s*%ld", closing_year, customer ? "C" : "F", d2,
                    tipo_doc, num);
      std::snprintf(b2, sizeof b2, "%s N. %ld DEL %02d/%02d/%04d",
                    customer ? "FATTURA" : "FATTURA ACQUISTO", num, date.d, date.m, date.y);
      std::snprintf(b3, sizeof b3, "P%d-%06ld", closing_year, i + 1);
      std::snprintf(dt, sizeof dt, "%s %02ld:%02ld:00", d1, r.between(8, 18), r.below(60));
      const double imponibile = static_cast<double>(r.between(1000, 500000)) / 100.0;
      const double imposta = static_cast<double>(static_cast<long>(imponibile * 22.0)) / 100.0;
      ins.integer(1, i + 1)
          .text(2, b1)
          .text(3, d1)
          .text(4, b2)
          .text(5, customer ? "VENDITA" : "ACQUISTO")
          .text(6, tipo_doc)
          .real(7, static_cast<double>(num))
          .text(8, dt)
          .text(9, customer ? "C" : "F")
          .text(10, d2)
          .text(11, customer ? "AG01" : "")
          .text(12, "DOC")
          .text(13, customer ? "D" : "A")
          .real(14, imponibile)
          .real(15, imposta)
          .real(16, imponibile + imposta)
          .text(17, kDeposits[i % 2])
          .integer(18, 30 * r.between(0, 4))
          .text(19, b3);
      if (open)
        ins.null(20);
      else
        ins.text(20, "CHIUSA");
      ins.real(21, static_cast<double>(r.between(0, 20)))
          .real(22, 0)
          .text(23, i % 3 == 0 ? "Amministrazione" : "Magazzino")
          .step();
    }
  }

  {
    const std::vector<std::string> names = counter_names();
    std::string sql = "create table CONTATORI(";
    for (std::size_t k = 0; k < names.size(); ++k) sql += (k ? ", " : "") + names[k] + " INTEGER";
    db.exec(sql + ")");
    sql = "insert into CONTATORI values(";
    for (std::size_t k = 0; k < names.size(); ++k) sql += k ? ", ?" : "?";
    Insert ins(db, sql + ")");
    for (std::size_t k = 0; k < names.size(); ++k) {
      long long v = 10 + static_cast<long long>(k) * 7;
      if (names[k] == "Progr_Mov_Mag") v = sizes.warehouse_movements + 1;  // the next number
      if (names[k] == "Progr_mov_cont") v = std::max(1L, n_cont);          // the last number
      ins.integer(static_cast<int>(k) + 1, v);
    }
    ins.step();
  }

  {
    Insert ins(db, "insert into CAUSALI values(?1, ?2, ?3)");
    for (const auto& t : kDocumentTypes) {
      ins.text(1, t.tipo);
      if (t.stem)
        ins.text(2, t.stem);
      else
        ins.null(2);
      ins.integer(3, t.active ? -1 : 0).step();
    }
  }
  for (const auto& t : kDocumentTypes) {
    if (!t.stem) continue;
    const std::string stem = t.stem;
    db.exec("create table T_" + stem +
            "(ID_Documento INTEGER, Numero REAL, Data DATE, CodCliFor TEXT COLLATE NOCASE,"
            " Totale REAL)");
    db.exec("create table C_" + stem +
            "(ID_Documento INTEGER, Riga INTEGER, CodArt TEXT COLLATE NOCASE, Qta REAL)");
    Insert head(db, "insert into T_" + stem + " values(?1, ?2, ?3, ?4, ?5)");
    Insert body(db, "insert into C_" + stem + " values(?1, ?2, ?3, ?4)");
    for (long i = 1; i <= sizes.document_rows; ++i) {
      std::snprintf(d2, sizeof d2, "%05ld", r.between(1, 300));
      head.integer(1, i)
          .real(2, static_cast<double>(i))
          .text(3, iso(d1, random_date(r, closing_year)))
          .text(4, d2)
          .real(5, static_cast<double>(r.between(100, 99999)) / 100.0)
          .step();
      body.integer(1, i)
          .integer(2, 1)
          .text(3, codes[static_cast<std::size_t>(r.below(n_articles))])
          .real(4, static_cast<double>(r.between(1, 50)))
          .step();
    }
  }

  {
    // The first entries sit on the edges of the purge: the day before the
    // year's last day, the last day, no date at all, the new year's first day.
    Insert ins(db, "insert into SCADENZIARIO values(?1, ?2, ?3, ?4, ?5)");
    const Date edges[] = {
        {closing_year, 12, 30}, {closing_year, 12, 31}, {0, 0, 0}, {closing_year + 1, 1, 1}};
    for (long i = 0; i < sizes.schedule_entries; ++i) {
      ins.integer(1, i + 1);
      if (i < 4 && edges[i].y == 0) {
        ins.null(2);
      } else if (i < 4) {
        ins.text(2, iso(d1, edges[i]));
      } else {
        // Due from July of the closing year to June of the new one.
        const long month = r.between(7, 18);
        const int y = month > 12 ? closing_year + 1 : closing_year;
        const int m = static_cast<int>(month > 12 ? month - 12 : month);
        ins.text(2, iso(d1, {y, m, static_cast<int>(r.between(1, month_days(y, m)))}));
      }
      std::snprintf(d2, sizeof d2, "%05ld", r.between(1, 300));
      std::snprintf(b1, sizeof b1, "Rata %ld – scadenza", i + 1);
      ins.text(3, d2)
          .real(4, static_cast<double>(r.between(1000, 200000)) / 100.0)
          .text(5, b1)
          .step();
    }
  }

  {
    Insert iva(db, "insert into MOV_IVA values(?1, ?2, ?3, ?4, ?5)");
    Insert provv(db, "insert into MOV_PROVV values(?1, ?2, ?3, ?4)");
    Insert trasp(db, "insert into MOV_TRASP values(?1, ?2, ?3, ?4)");
    for (long i = 1; i <= std::max(1L, sizes.document_rows); ++i) {
      const double base = static_cast<double>(r.between(1000, 100000)) / 100.0;
      iva.integer(1, i).text(2, iso(d1, random_date(r, closing_year))).text(3, "22");
      iva.real(4, base).real(5, base * 0.22).step();
      provv.integer(1, i).text(2, d1).text(3, "AG01").real(4, base * 0.05).step();
      trasp.integer(1, i).text(2, d1).text(3, "Trasporti Sant'Anna").integer(4, r.between(1, 30));
      trasp.step();
    }
  }
}

// The hash of a password for the workgroup files. One Argon2 hash costs tenths
// of a second and a verification as much again, so a process that generates
// many installations (the tests) makes it once per password and shares it;
// checks of equal hashes are then answered from the workgroup cache. The
// password is looked up by a keyed fingerprint, never kept in clear.
std::string workgroup_hash(std::string_view password) {
  static std::mutex mutex;
  static std::vector<std::pair<std::string, std::string>> memo;  // fingerprint, hash
  static const auto key = [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    std::string k(crypto_generichash_KEYBYTES, '\0');
    randombytes_buf(k.data(), k.size());
    return k;
  }();
  std::string fp(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(fp.data()), fp.size(),
                     reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  std::lock_guard lock(mutex);
  for (const auto& [f, h] : memo)
    if (f == fp) return h;
  memo.emplace_back(fp, platform::db::hash_workgroup_password(password));
  return memo.back().second;
}

}  // namespace

void write_company_archive(const fs::path& file, int company, int closing_year, const Sizes& sizes,
                           unsigned seed) {
  std::error_code ec;
  if (fs::exists(file, ec)) throw std::runtime_error(file.string() + " already exists");
  try {
    Db db(file);
    // A fresh file that nobody else sees yet: no journal, no syncs.
    db.exec("pragma journal_mode=OFF; pragma synchronous=OFF; pragma cache_size=-65536");
    db.exec("begin");
    for (const char* sql : kSchema) db.exec(sql);
    write_company(db, company, closing_year, sizes, seed);
    // Indexes after the bulk insert: one sort instead of a tree update per row.
    // None is ordered by NOCASE: riapri's NOCASE folds accented capitals and
    // a plain sqlite3's does not, and no order suits both once a column holds
    // them. Keys are the columns' bytes (BINARY, which no connection can
    // redefine), so that every engine keeps and checks the same order. (The
    // fold itself written with replace() nests 35 calls, deeper than the
    // parser of SQLite 3.40 takes: it stops at about 30.)
    db.exec("create index ANAG_ART_CodArt on ANAG_ART(CodArt COLLATE BINARY)");
    db.exec(
        "create index MOV_MAG_CodArt_Dep on MOV_MAG(CodArt COLLATE BINARY, Dep COLLATE BINARY)");
    db.exec("create index MOV_CONT_Stato_Partita on MOV_CONT(Stato_Partita COLLATE BINARY)");
    db.exec("commit");
  } catch (...) {
    fs::remove(file, ec);
    throw;
  }
}

Installation generate(const Options& options) {
  if (options.drive_c.empty()) throw std::runtime_error("no host folder for drive C:");
  if (options.settings.jet_user.empty())
    throw std::runtime_error("the settings give no Jet user for the workgroup files");
  if (options.companies.empty()) throw std::runtime_error("no company to generate");
  for (int n : options.companies)
    if (n < 1 || n > 10) throw std::runtime_error("company numbers go from 1 to 10");
  if (options.closing_year < 1900 || options.closing_year > 9998)
    throw std::runtime_error("the closing year must have four digits");
  if (options.root == Root::Server) {
    const std::string& s = options.server_root;
    if (s.size() < 3 || s[1] != ':' || (s[0] != 'c' && s[0] != 'C') ||
        (s[2] != '\\' && s[2] != '/'))
      throw std::runtime_error(
          "the server root must be a folder on drive C:, e.g. C:\\Server\\Prodotto\\");
  }

  const fs::path& c = options.drive_c;
  fs::create_directories(c);

  const bool x86 = options.root == Root::ProgramFilesX86;
  const auto& cp = options.cartella_programmi;
  Installation inst;
  switch (options.root) {
    case Root::ProgramFilesX86:
    case Root::Programmi:
      inst.percorso_base = layout::installation_base(layout::Source::Local, false, x86, cp, "");
      break;
    case Root::Arvex:
      inst.percorso_base = layout::installation_base(layout::Source::Local, true, x86, cp, "");
      break;
    case Root::Server:
      inst.percorso_base =
          layout::installation_base(layout::Source::Server, false, x86, cp, options.server_root);
      break;
  }
  inst.percorso_mdw = layout::workgroup_file(x86, cp);

  // Refuse to write over an earlier installation.
  std::vector<std::pair<int, std::string>> archives;
  for (int n : options.companies)
    archives.emplace_back(n, layout::archive_path(inst.percorso_base, n, options.closing_year));
  for (const auto& [n, path] : archives)
    if (fs::exists(to_host(c, path)))
      throw std::runtime_error(to_host(c, path).string() + " already exists");
  if (fs::exists(to_host(c, layout::kSystemDatabase)))
    throw std::runtime_error(to_host(c, layout::kSystemDatabase).string() + " already exists");

  if (x86) make_folder(c, layout::kProgramFilesX86);
  inst.host_base = make_folder(c, inst.percorso_base);

  {
    const fs::path file = make_folder(c, windows_parent(layout::kSystemDatabase)) / "arvexbase.mdb";
    Db db(file);
    db.exec("pragma journal_mode=OFF; pragma synchronous=OFF");
    db.exec("create table system(Percorso TEXT COLLATE NOCASE)");
    Insert ins(db, "insert into system values(?1)");
    ins.text(1, inst.percorso_base).step();
  }

  for (const auto& [n, path] : archives) {
    const fs::path file = make_folder(c, windows_parent(path)) / "dati.mdb";
    write_company_archive(file, n, options.closing_year, options.sizes, options.seed);
    inst.closing_archives.push_back(file);
  }
  const auto& user = options.settings.jet_user;
  const std::string hash = workgroup_hash(options.settings.jet_password);
  platform::db::write_workgroup_hash(
      make_folder(c, windows_parent(layout::kSystemWorkgroup)) / "system.mdw", user, hash);
  platform::db::write_workgroup_hash(
      make_folder(c, windows_parent(inst.percorso_mdw)) / "System.mdw", user, hash);

  return inst;
}

}  // namespace riapri::installation
