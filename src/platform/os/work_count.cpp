#include "platform/os/work_count.h"

#ifdef RIAPRI_TEST_HOOKS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace riapri::platform::os {

#ifdef RIAPRI_TEST_HOOKS

namespace {

constexpr int kKinds = static_cast<int>(Work::kCount);
constexpr const char* kNames[kKinds] = {"statements-prepared", "statements-run", "rows-read",
                                        "rows-written", "fsync-calls"};

std::atomic<std::int64_t> counts[kKinds];

// The write system calls of the whole process so far, as the kernel counts
// them (the console's, the log file's, the engine's, the copies'); -1 when
// the kernel does not tell.
long long write_calls() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return -1;
  char line[128];
  long long n = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "syscw:", 6) == 0) n = std::atoll(line + 6);
  }
  std::fclose(f);
  return n;
}

void write_counts() {
  const char* file = std::getenv("RIAPRI_TEST_COUNTS");
  if (!file || !*file) return;
  // Everything the program wrote to its streams is out before the count.
  std::fflush(nullptr);
  std::string text;
  for (int i = 0; i < kKinds; ++i) {
    text += std::string(kNames[i]) + " " + std::to_string(counts[i].load()) + "\n";
  }
  // The file is opened after the count: its own write is not in it.
  text += "write-calls " + std::to_string(write_calls()) + "\n";
  if (std::FILE* out = std::fopen(file, "w")) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }
}

bool start_counting() {
  const char* file = std::getenv("RIAPRI_TEST_COUNTS");
  if (!file || !*file) return false;
  std::atexit(write_counts);
  return true;
}

}  // namespace

bool work_counting() {
  static const bool on = start_counting();
  return on;
}

void count_work(Work what, std::int64_t n) {
  if (work_counting()) counts[static_cast<int>(what)] += n;
}

#else

bool work_counting() { return false; }

void count_work(Work, std::int64_t) {}

#endif

}  // namespace riapri::platform::os
