#include "frontend/log_output.h"

#include "frontend/front_end_call.h"
#include "settings/launcher_session.h"
#include "settings/shell_values.h"

namespace {

const QString kStopNote = QStringLiteral("отменено");
const QString kDoneNote = QStringLiteral("готово");

void Append(TFrontEnd& frontEnd, const QString& text, TLogColor color, bool newLine) {
  frontEnd.AppendLog(text, color, newLine);
  frontEnd.lastLogPiece = text;
}

}  // namespace

void AddLog(const QString& text, TLogColor color, bool newLine) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { Append(frontEnd, text, color, newLine); });
}

void AddStopNote(TLogColor color, bool newLine) {
  CallFrontEnd([&](TFrontEnd& frontEnd) {
    frontEnd.SetProgressCompleted(0);
    frontEnd.SetProgressTotal(0, TProgressUnit::Bytes);
    if (frontEnd.lastLogPiece == kStopNote) return;
    Append(frontEnd, kStopNote, color, newLine || frontEnd.lastLogPiece == kDoneNote);
  });
}

void SetStatusText(const QString& text) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetStatusText(text); });
}

void ShowStatus(bool visible) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.ShowStatus(visible); });
}

QString VersionLabelText(int clientVersion) {
  QString text = QStringLiteral("Текущие версии: лаунчер - %s, обновление - %d");
  // The markers are replaced as plain text, not by printf; with clientVersion 57 the text ends in
  // "обновление - 57".
  text.replace(QLatin1String("%s"), LauncherVersion);
  text.replace(QLatin1String("%d"), QString::number(clientVersion));
  return text;
}

void RefreshVersionLabel(const TLauncherSession& session) { SetStatusText(VersionLabelText(session.clientVersion)); }
