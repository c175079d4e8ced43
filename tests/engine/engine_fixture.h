#pragma once
// A launcher folder with an element\ folder and the sixteen client archive
// templates, for the engine's archive tests.

#include "common/archive_fixture.h"
#include "common/launcher_folder_test.h"
#include "engine/archive_set.h"
#include "engine/pck_templates.h"

#include <QDir>

class EngineArchiveTest : public LauncherFolderTest {
 protected:
  void SetUp() override {
    LauncherFolderTest::SetUp();
    QDir(PathOf(QString())).mkpath(QStringLiteral("element/help"));
    BuildPckTemplates();
  }
  void TearDown() override {
    for (PckTemplate& archive : PckTemplates) archive.f.reset();
    PckTemplates.clear();
    LauncherFolderTest::TearDown();
  }

  static QString ElementFile(const QString& name) { return PathOf(QStringLiteral("element/") + name); }
  static int IndexOf(const QString& pckname) {
    for (size_t i = 0; i < PckTemplates.size(); ++i)
      if (PckTemplates[i].pckname == pckname) return static_cast<int>(i);
    return -1;
  }

  TEngineRun run;
};
