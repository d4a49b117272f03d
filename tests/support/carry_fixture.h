#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounting/movement_writer.h"
#include "operation/context.h"
#include "operation/observer.h"
#include "platform/db/connection.h"
#include "support/archive_sql.h"
#include "support/installation_fixture.h"
#include "warehouse/opening_stock.h"
#include "window/form.h"
#include "window/scripted_shell.h"

namespace riapri::test {

// One company (Azienda_1) with a generated closing-year archive and a
// new-year archive copied from it and marked as set up by a run, a form whose PercorsoBase and
// PercorsoMdw point at them, and a scripted shell. The carry-over tests empty and fill the tables
// they need through old_sql() / new_sql().
class CarryFixture {
 public:
  CarryFixture();

  window::Form& form() { return *form_; }
  window::ScriptedShell shell;
  // The operations' context: the form's environment and installation.
  operation::Context context() const;

  const std::filesystem::path& closing_archive() const { return closing_; }
  const std::filesystem::path& new_archive() const { return new_; }

  // Direct SQLite access for setting up and checking.
  ArchiveSql& old_sql() { return *old_sql_; }
  ArchiveSql& new_sql() { return *new_sql_; }

  // A connection of the data layer to an archive of Azienda_1.
  std::unique_ptr<platform::db::Connection> connect(int year);

  // Messages shown so far, as "text" lines.
  std::vector<std::string> message_texts() const;

 private:
  InstallationFixture install_;
  std::filesystem::path closing_, new_;
  std::unique_ptr<window::Form> form_;
  std::unique_ptr<ArchiveSql> old_sql_, new_sql_;
};

// Records what an operation reports. `Base` is operation::Observer or an
// operation's own observer.
template <typename Base = operation::Observer>
class Recorder : public Base {
 public:
  void progress(const std::string& text) override { lines.push_back(text); }
  void failed(const operation::Failure& failure) override { failures.push_back(failure); }
  void busy(bool on) override { busy_now = on; }
  void tick() override { ++ticks; }

  std::vector<std::string> lines;
  std::vector<operation::Failure> failures;
  bool busy_now = false;
  long ticks = 0;
};

// The opening stock's reports, with the recomputations it told of.
class StockRecorder : public Recorder<warehouse::OpeningStockObserver> {
 public:
  void stock_recomputed(const warehouse::StockResult& result) override {
    recomputed.push_back(result);
  }
  std::vector<warehouse::StockResult> recomputed;
};

// The movement writer's reports, with the tables of the refused movements.
class MovementRecorder : public Recorder<accounting::MovementObserver> {
 public:
  void movement_refused(const std::string& table) override { refused.push_back(table); }
  std::vector<std::string> refused;
};

}  // namespace riapri::test
