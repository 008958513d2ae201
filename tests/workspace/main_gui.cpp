// Entry of the window tests: one QApplication for all of them.
#include "QtTestEnvironment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new TQtTestEnvironment(argc, argv, false));
  return RUN_ALL_TESTS();
}
