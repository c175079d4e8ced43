#include "frontend/operation_control.h"

#include "common/launcher_folder_test.h"

namespace {

using OperationControlTest = LauncherFolderTest;

const QString StopQuestion = QStringLiteral("Вы действительно хотите остановить текущую операцию?");

TEST_F(OperationControlTest, StopTakesEffectOnlyAfterConfirmation) {
  for (const bool confirm : {false, true}) {
    Cancelled = false;
    ui.ScriptAnswer(confirm);
    StopOperation();
    EXPECT_EQ(Cancelled, confirm);
  }
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.questions[0].text, StopQuestion);
  EXPECT_EQ(ui.questions[0].kind, TQuestionKind::OkCancel);
}

}  // namespace
