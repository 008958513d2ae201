// Time of saving texts into a corpus category through the window: a list batch of 1,000 short
// texts with the log workbook written once at its end, and one text of 10 MB (through the window,
// and through the save unit alone). Built by the workspace's CMake file because it needs Qt; run
// it with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "corpus/CorpusSave.h"
#include "workspace/TForm1.h"

namespace {

class TSilentDialogs : public IDialogs {
 public:
  void ShowMessage(const QString&, bool) override {}
  bool Confirm(const QString&) override { return false; }
  TSaveAnswer AskToSave(const QString&) override { return TSaveAnswer::DontSave; }
  QStringList ChooseFilesToOpen(const QString&, const QString&) override { return {}; }
  QString ChooseFileToSave(const QString&, const QString&, int&) override { return {}; }
  QString ChooseFolder(const QString&, const QString&) override { return {}; }
};

// The window in reduced mode with the corpus "c" and an empty category selected.
std::unique_ptr<TForm1> ReadyWindow(const QString& documents, const QString& category) {
  TStartOptions options;
  options.ForceReducedMode = true;
  options.DocumentsFolder = documents;
  auto form = std::make_unique<TForm1>(options);
  form->SetDialogs(std::make_unique<TSilentDialogs>());
  form->BrowserCheckTimer->SetEnabled(false);
  form->BrowserCheckTimer->Tag = 0;
  form->EnterReducedMode();
  const QString root = QDir(documents).filePath(QStringLiteral("Quorlin"));
  QDir().mkpath(QDir(root).filePath(QStringLiteral("c/") + category));
  form->MainFolderEdit1->setText(root);
  form->refreshcorpuslocation(QStringLiteral("c"), category, false);
  return form;
}

// Ten million characters in lines of about 70.
QString TenMegabyteText() {
  const QString line =
      QStringLiteral("The quick brown fox jumps over the lazy dog, again and again.\n");
  QString text;
  text.reserve(10'000'000 + line.size());
  while (text.size() < 10'000'000) text += line;
  return text;
}

void BM_BatchOf1000ShortTexts(benchmark::State& state) {
  QTemporaryDir documents;
  int batch = 0;
  for (auto _ : state) {
    auto form = ReadyWindow(documents.path(), QStringLiteral("batch%1").arg(++batch));
    if (!form->readytosave()) {
      state.SkipWithError("no category selected");
      break;
    }
    for (int i = 0; i < 1000; ++i) {
      form->lastfilename = QStringLiteral("item");
      form->ThePreviewMemoAlt->setPlainText(
          QStringLiteral("Short text number %1.\nIt has two lines and a few words.").arg(i));
      form->DoSaveTimer1->Tag = dsBatch;
      form->DoSaveTimer1Timer();
    }
    // The end of the list writes the log workbook once.
    form->savequorlinlog(QDir(form->MainFolderEdit1->text()).filePath(QStringLiteral("c")));
    form->FileOpenTimer->SetEnabled(false);
    if (form->successfulfilecounter != 1000) state.SkipWithError("not every text was saved");
  }
}

void BM_OneTextOf10MBThroughTheWindow(benchmark::State& state) {
  QTemporaryDir documents;
  auto form = ReadyWindow(documents.path(), QStringLiteral("large"));
  form->ThePreviewMemoAlt->setPlainText(TenMegabyteText());
  for (auto _ : state) {
    form->DoSaveTimer1->Tag = dsBatch;
    form->DoSaveTimer1Timer();
  }
  form->FileOpenTimer->SetEnabled(false);
  state.SetBytesProcessed(state.iterations() * 10'000'000);
}

void BM_OneTextOf10MBSaveUnitOnly(benchmark::State& state) {
  QTemporaryDir folder;
  TCorpusSaveRequest request;
  request.CategoryFolder = std::filesystem::path(folder.path().toStdString());
  request.Base = u"large";
  request.PreviewText = TenMegabyteText().toStdU16String();
  TSaveCounters counters;
  for (auto _ : state) benchmark::DoNotOptimize(SaveCorpusText(request, counters));
  state.SetBytesProcessed(state.iterations() * 10'000'000);
}

}  // namespace

BENCHMARK(BM_BatchOf1000ShortTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneTextOf10MBThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OneTextOf10MBSaveUnitOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
