// Entry of the browser tests: one QApplication, prepared for Qt WebEngine, for all of them.
#include "QtTestEnvironment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new TQtTestEnvironment(argc, argv, true));
  return RUN_ALL_TESTS();
}
