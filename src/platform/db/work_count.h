#pragma once

struct sqlite3;

namespace riapri::platform::db {

// The engine's share of the counted work (platform/os/work_count.h): called
// before a handle is opened (so that its files are opened through the
// counting layer), once it is open, and just before it is closed. Each does
// nothing unless the process counts its work.
void before_open();
void opened(sqlite3* db);
void closing(sqlite3* db);

}  // namespace riapri::platform::db
