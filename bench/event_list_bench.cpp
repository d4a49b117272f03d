// Cost of one progress event (list line, repaint of the window's state) as the
// event list grows: the figure per event should not rise with the lines
// already held.
#include <benchmark/benchmark.h>

#include <string>

#include "window/form.h"

#ifdef RIAPRI_WITH_GUI
#include <QApplication>
#include <cstdlib>

#include "gui/main_window.h"
#endif

namespace {

using riapri::window::Environment;
using riapri::window::Form;

void prefill(Form& form, long lines) {
  std::string text;
  for (long i = 0; i < lines; ++i) {
    text = "EVENTO ";
    text += std::to_string(i);
    form.set_progress(text);
  }
}

// The model alone: lower-casing and appending to the event log.
void BM_ModelEvent(benchmark::State& state) {
  Form form(Environment{});
  prefill(form, state.range(0));
  for (auto _ : state) form.set_progress("COPIA DELLA CARTELLA AZIENDA_3 IN CORSO...");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelEvent)->Arg(0)->Arg(100000)->Arg(1000000);

#ifdef RIAPRI_WITH_GUI
// The model with the window attached: every event refreshes the window's
// controls and inserts one row into the event list; the window repaints what
// needs every 1000 events.
void BM_WindowEvent(benchmark::State& state) {
  Form form(Environment{});
  riapri::gui::MainWindow window(form, {});
  window.show();
  prefill(form, state.range(0));
  QApplication::processEvents();
  long n = 0;
  for (auto _ : state) {
    form.set_progress("COPIA DELLA CARTELLA AZIENDA_3 IN CORSO...");
    if (++n % 1000 == 0) QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowEvent)->Arg(0)->Arg(100000);

// One event, then the window processes its pending events (a copy phase
// yielding after each progress step).
void BM_WindowEventYield(benchmark::State& state) {
  Form form(Environment{});
  riapri::gui::MainWindow window(form, {});
  window.show();
  prefill(form, state.range(0));
  QApplication::processEvents();
  for (auto _ : state) {
    form.set_progress("COPIA DELLA CARTELLA AZIENDA_3 IN CORSO...");
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowEventYield)->Arg(1000)->Arg(100000);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef RIAPRI_WITH_GUI
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
