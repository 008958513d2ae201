/*
 * Starts a QApplication, shows the main window, closes it on the first event-loop pass, and
 * expects the loop to end with code 0 and the window hidden.
 */
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "workspace/TForm1.h"

TEST(MainWindow, OpensAndClosesCleanly) {
  int argc = 1;
  char name[] = "quorlin-test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  QTimer::singleShot(0, &form, [&] { form.close(); });
  // If the window never closes, this exits with code 1 after five seconds.
  QTimer::singleShot(5000, &app, [&] { app.exit(1); });
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&] { app.exit(0); });
  EXPECT_EQ(app.exec(), 0);
  EXPECT_FALSE(form.isVisible());
}
