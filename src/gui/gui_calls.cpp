#include "gui/gui_calls.h"

#include <QThread>
#include <memory>

namespace riapri::gui {

bool GuiCalls::on_gui_thread() const { return QThread::currentThread() == context_->thread(); }

void GuiCalls::post(std::function<void()> f) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  QMetaObject::invokeMethod(context_, std::move(f), Qt::QueuedConnection);
}

bool GuiCalls::call(const std::function<void()>& f) {
  // The caller's frame outlives the queued function only until close(): the
  // function checks `closed_` on the GUI thread, where close() runs too.
  auto ran = std::make_shared<bool>(false);
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  QMetaObject::invokeMethod(
      context_,
      [this, &f, ran] {
        {
          std::lock_guard guard(mutex_);
          if (closed_) return;
        }
        f();
        std::lock_guard guard(mutex_);
        *ran = true;
        done_.notify_all();
      },
      Qt::QueuedConnection);
  done_.wait(lock, [this, &ran] { return *ran || closed_; });
  return *ran;
}

void GuiCalls::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  done_.notify_all();
}

}  // namespace riapri::gui
