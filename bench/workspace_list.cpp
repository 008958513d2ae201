// The list with a large site map: 5,000 site-map addresses added to a list that already holds
// 5,000 rows (duplicates found through one hash set, rows inserted in one step), then the list
// view scrolled from top to bottom with every step drawn. Run it under Xvfb or
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include "workspace/TForm1.h"

namespace {

QString Address(int i) {
  return QStringLiteral("https://example.org/archive/%1/article-%2.html?ref=map")
      .arg(i % 50)
      .arg(i);
}

std::unique_ptr<TForm1> Window(const QTemporaryDir& documents) {
  TStartOptions options;
  options.ForceReducedMode = true;
  options.DocumentsFolder = documents.path();
  auto form = std::make_unique<TForm1>(options);
  form->show();
  QCoreApplication::processEvents();
  return form;
}

void BM_AddSitemapRows(benchmark::State& state) {
  QTemporaryDir documents;
  auto form = Window(documents);
  for (auto _ : state) {
    state.PauseTiming();
    form->resetgrid(1);
    form->resetgrid(3);
    // Half of the site map is on the list already.
    std::vector<std::vector<TGridCell>> listed(5000, std::vector<TGridCell>(5));
    std::vector<std::vector<TGridCell>> sitemap(5000, std::vector<TGridCell>(1));
    for (int i = 0; i < 5000; ++i) {
      listed[static_cast<size_t>(i)][0].Text = listed[static_cast<size_t>(i)][0].Comment =
          Address(i * 2);
      sitemap[static_cast<size_t>(i)][0].Text = Address(i);
    }
    form->TMSFNCGrid1->Model().InsertRows(1, std::move(listed));
    form->TMSFNCGrid3->Model().InsertRows(1, std::move(sitemap));
    state.ResumeTiming();
    form->Action1Execute(nullptr);
    form->AddtolistTimer->SetEnabled(false);
    form->AddtolistTimerTimer();
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = form->TMSFNCGrid1->Model().RowCount() - 1;
}

void BM_ScrollList(benchmark::State& state) {
  QTemporaryDir documents;
  auto form = Window(documents);
  std::vector<std::vector<TGridCell>> rows(5000, std::vector<TGridCell>(5));
  for (int i = 0; i < 5000; ++i) {
    rows[static_cast<size_t>(i)][0].Text = rows[static_cast<size_t>(i)][0].Comment = Address(i);
    rows[static_cast<size_t>(i)][1].Text = QStringLiteral("example.org");
  }
  form->TMSFNCGrid1->Model().InsertRows(1, std::move(rows));
  QScrollBar* bar = form->TMSFNCGrid1->verticalScrollBar();
  for (auto _ : state) {
    for (int step = 0; step <= 100; ++step) {
      bar->setValue(bar->maximum() * step / 100);
      form->TMSFNCGrid1->viewport()->repaint();
    }
  }
  state.counters["frames"] = benchmark::Counter(101, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_AddSitemapRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollList)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
