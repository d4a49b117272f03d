#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace riapri::gui {

// The way a worker thread reaches the GUI thread: functions queued to an
// object of the GUI thread and run there by its event loop, in the order they
// were queued. Once close() has been called (by the GUI thread, before the
// object goes away) nothing more runs and nobody waits any longer, so that a
// worker never waits for a window that is gone.
class GuiCalls {
 public:
  // `context` lives in the GUI thread and outlives every call made here.
  explicit GuiCalls(QObject* context) : context_(context) {}
  GuiCalls(const GuiCalls&) = delete;
  GuiCalls& operator=(const GuiCalls&) = delete;

  // True iff the caller is the GUI thread.
  bool on_gui_thread() const;

  // Queues `f` and returns at once.
  void post(std::function<void()> f);

  // Queues `f` and waits until it has run. Returns false, without waiting,
  // when `f` will not run because close() came first.
  bool call(const std::function<void()>& f);

  void close();

 private:
  QObject* context_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool closed_ = false;
};

// What a worker reports faster than the GUI repaints, gathered until the GUI
// thread takes it: each update() changes the pending value, and one queued
// call hands the value gathered so far to `apply`.
template <typename T>
class PendingUpdate {
 public:
  PendingUpdate(GuiCalls& calls, std::function<void(T)> apply)
      : calls_(calls), apply_(std::move(apply)) {}

  // Any thread: changes the pending value (a fresh T when none is pending).
  void update(const std::function<void(T&)>& change) {
    {
      std::lock_guard lock(mutex_);
      const bool posted = pending_.has_value();
      if (!posted) pending_.emplace();
      change(*pending_);
      if (posted) return;
    }
    calls_.post([this] {
      std::optional<T> taken;
      {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
      }
      if (taken) apply_(std::move(*taken));
    });
  }

 private:
  GuiCalls& calls_;
  std::function<void(T)> apply_;
  std::mutex mutex_;
  std::optional<T> pending_;
};

}  // namespace riapri::gui
