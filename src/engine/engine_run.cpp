#include "engine/engine_run.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "engine/list_names.h"
#include "settings/shell_values.h"

// The scratch name ends like every temporary of the engine, so no list entry
// can name them (and no client file can be one).
TEngineRun::TEngineRun(const TOperationContext& operation)
    : context(operation),
      mem(operation.session.launcherDir + ClientFolder + QStringLiteral("member") + LooseFileTemporarySuffix) {}

void TEngineRun::LogMsg() const { AddLog(msg, TextColor, true); }
void TEngineRun::LogMsgError() const { AddLog(msg, ErrorColor, false); }
void TEngineRun::LogDone() const { AddLog(QStringLiteral("готово"), DoneColor, false); }
void TEngineRun::LogError() const { AddLog(QStringLiteral("ошибка"), ErrorColor, false); }
void TEngineRun::ShowProgress() const { SetProgressCompleted(progr_value); }
