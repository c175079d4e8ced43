#pragma once
// A launcher folder with an element\ folder and the sixteen client archive
// templates, for the engine's archive tests.

#include "common/archive_fixture.h"
#include "common/operation_test.h"
#include "engine/archive_set.h"
#include "engine/pck_templates.h"

#include <QDir>

class EngineArchiveTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    QDir(PathOf(QString())).mkpath(QStringLiteral("element/help"));
  }
  void TearDown() override {
    for (PckTemplate& archive : run.archives) archive.writer.reset();
    OperationTest::TearDown();
  }

  QString ElementFile(const QString& name) { return PathOf(QStringLiteral("element/") + name); }
  int IndexOf(const QString& pckname) const {
    for (size_t i = 0; i < run.archives.size(); ++i)
      if (run.archives[i].pckname == pckname) return static_cast<int>(i);
    return -1;
  }

  TEngineRun run{context};
};
