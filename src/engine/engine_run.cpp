/*
 * Writes the run's message, or a fixed result word, to the log; the last AddLog argument starts a
 * new line when true.
 */
#include "engine/engine_run.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"

void TEngineRun::LogMsg() const { AddLog(msg, TextColor, true); }
void TEngineRun::LogMsgError() const { AddLog(msg, ErrorColor, false); }
void TEngineRun::LogDone() const { AddLog(QStringLiteral("готово"), DoneColor, false); }
void TEngineRun::LogError() const { AddLog(QStringLiteral("ошибка"), ErrorColor, false); }
void TEngineRun::ShowProgress() const { SetProgressCompleted(progr_value); }
