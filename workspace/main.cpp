// Entry of the Quorlin program: the reader library starts before Qt and ends after it, and the
// "--no-browser" switch starts the workspace in reduced mode (no embedded browser).
#include <QApplication>
#include <cstring>

#include "platform/FreedMemory.h"
#include "readers/DocumentReaders.h"
#include "workspace/TForm1.h"

namespace {

bool HasSwitch(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // As the command-line tools start, so that a document loads alike in both: what one item frees
  // is kept for the next.
  KeepFreedMemoryForTheRun();
  InitializeDocumentReaders();
  int result = 0;
  {
    TStartOptions options;
    options.ForceReducedMode = HasSwitch(argc, argv, "--no-browser");
    // Qt WebEngine shares its GL contexts with the widgets; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorlin"));
    TForm1 form(options);
    form.show();
    result = QApplication::exec();
  }
  FinalizeDocumentReaders();
  return result;
}
