// Time from creating the main window to its first shown frame, without the browser (reduced
// mode) and with it (the browser view created and its first page loaded). Built by the
// workspace's CMake file because it needs Qt; run it under Xvfb or QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include "workspace/TForm1.h"

namespace {

void WaitFor(const std::function<bool()>& done, int limitMs) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void StartWindow(benchmark::State& state, bool browser) {
  QTemporaryDir documents;
  for (auto _ : state) {
    TStartOptions options;
    options.ForceReducedMode = !browser;
    options.DocumentsFolder = documents.path();
    options.StartPage = QStringLiteral("about:blank");
    TForm1 form(options);
    form.show();
    WaitFor([&] { return form.isVisible() && !form.MainFolderEdit1->text().isEmpty(); }, 5000);
    if (browser) {
      QWebEngineView* view = form.EnsureBrowser();
      if (!view) {
        state.SkipWithError("Qt WebEngine cannot start here");
        break;
      }
      bool loaded = false;
      QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
      view->setUrl(QUrl(QStringLiteral("data:text/html,<p>start</p>")));
      WaitFor([&] { return loaded; }, 20000);
    }
  }
}

void BM_StartWithoutBrowser(benchmark::State& state) { StartWindow(state, false); }
void BM_StartWithBrowser(benchmark::State& state) { StartWindow(state, true); }

}  // namespace

BENCHMARK(BM_StartWithoutBrowser)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartWithBrowser)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
