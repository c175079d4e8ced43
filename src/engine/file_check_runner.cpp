#include "engine/file_check_runner.h"

#include "engine/file_engine.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "settings/launcher_session.h"

TEngineOutcome RunFileCheck(const TOperationContext& context, const QString& finalText, const QStringList* list,
                            const QString& sourceFolder, const TRecordedVersion& recorded) {
  const TLauncherSession& session = context.session;
  const auto Trace = [&session](int step) { session.Trace(QStringLiteral("Check %1").arg(step)); };
  Trace(1);
  if (session.serverVersion < 0) {
    AddLog(QStringLiteral("Последняя версия обновления не получена!"), ErrorColor, true);
    return TEngineOutcome::NotStarted;
  }
  Trace(2);
  if (list == nullptr) {
    AddLog(QStringLiteral("Ошибка инициализации списка файлов"), ErrorColor, true);
    return TEngineOutcome::NotStarted;
  }
  Trace(3);
  if (list->isEmpty()) {
    // The first letter is a Latin C, as players have always seen it.
    AddLog(QStringLiteral("Cписок файлов обновления пуст"), ErrorColor, true);
    return TEngineOutcome::NotStarted;
  }
  Trace(4);
  ShowStopButton(true);
  TFileEngine engine(context);
  Trace(5);
  engine.final_msg = finalText;
  engine.handpath = sourceFolder;
  engine.md5list = list;
  engine.recordedVersion = recorded;
  Trace(6);
  const TEngineOutcome outcome = engine.Execute();
  Trace(7);
  ShowStopButton(false);
  RefreshVersionLabel(session);
  return outcome;
}
