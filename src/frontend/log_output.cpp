#include "frontend/log_output.h"

#include "frontend/front_end_call.h"
#include "settings/shell_values.h"

void AddLog(const QString& text, TLogColor color, bool newLine) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.AppendLog(text, color, newLine); });
}

void SetStatusText(const QString& text) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetStatusText(text); });
}

void ShowStatus(bool visible) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.ShowStatus(visible); });
}

QString VersionLabelText() {
  QString text = QStringLiteral("Текущие версии: лаунчер - %s, обновление - %d");
  text.replace(QLatin1String("%s"), LauncherVersion);
  text.replace(QLatin1String("%d"), QString::number(ClientVersion.load()));
  return text;
}

void RefreshVersionLabel() { SetStatusText(VersionLabelText()); }
