#include "frontend/log_output.h"

#include "frontend/front_end_call.h"
#include "settings/shell_values.h"

namespace {

const QString kStopNote = QStringLiteral("отменено");

// The last piece appended to a front end's log; touched on the UI thread only.
struct TLastPiece {
  const TFrontEnd* frontEnd = nullptr;
  QString text;
};
TLastPiece lastPiece;

void Append(TFrontEnd& frontEnd, const QString& text, TLogColor color, bool newLine) {
  frontEnd.AppendLog(text, color, newLine);
  lastPiece = {&frontEnd, text};
}

}  // namespace

void AddLog(const QString& text, TLogColor color, bool newLine) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { Append(frontEnd, text, color, newLine); });
}

void AddStopNote(TLogColor color) {
  CallFrontEnd([&](TFrontEnd& frontEnd) {
    if (lastPiece.frontEnd == &frontEnd && lastPiece.text == kStopNote) return;
    Append(frontEnd, kStopNote, color, false);
  });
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
