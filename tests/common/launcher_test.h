#pragma once
// Test fixture of the shell and the layers above it: a launcher folder of its
// own (see launcher_folder_test.h) and an empty update server list.

#include "common/launcher_folder_test.h"
#include "settings/update_servers.h"

class LauncherTest : public LauncherFolderTest {
 protected:
  void SetUp() override {
    LauncherFolderTest::SetUp();
    ResetGlobals();
  }

  static void ResetGlobals() {
    ResetFolderGlobals();
    ServerSwitched = false;
    ServerList.clear();
    CurrentServerIndex = 0;
    SetUpdateUrl(QString());
  }
};
