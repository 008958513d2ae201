// Entry of the browser tests: the document readers registered as the program does at start-up
// (downloaded PDFs are converted), then one QApplication, prepared for Qt WebEngine, for all of
// them.
#include "QtTestEnvironment.h"
#include "readers/DocumentReaders.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  InitializeDocumentReaders();
  testing::AddGlobalTestEnvironment(new TQtTestEnvironment(argc, argv, true));
  return RUN_ALL_TESTS();
}
