// Test entry that runs every test inside a QCoreApplication, so tests can use
// event loops, timers and hand-overs between threads.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
