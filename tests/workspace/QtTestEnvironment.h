// The one QApplication of a window test program, made when the tests start running (not when
// they are only listed, which happens at build time without a display) and removed after them.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <memory>

class TQtTestEnvironment : public ::testing::Environment {
 public:
  TQtTestEnvironment(int argc, char** argv, bool webEngine)
      : argc_(argc), argv_(argv), webEngine_(webEngine) {}
  void SetUp() override {
    // The test runner's environment list reaches the tests only in part, so the settings the
    // window tests rely on are made sure of here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (webEngine_) {
      if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
      if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update");
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_;  // QApplication keeps a reference to it
  char** argv_;
  bool webEngine_;
  std::unique_ptr<QApplication> app_;
};
