#include "update/guild_icons.h"

#include "descriptor/descriptor_text.h"
#include "engine/archive_set.h"
#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/game_process.h"
#include "frontend/log_output.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/operation_context.h"
#include "platform/codepage.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"
#include "update/dds_picture.h"
#include "update/pck_file_adder.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

const QString kPngName = QStringLiteral("iconlist_guild.png");
const QString kIndexName = QStringLiteral("iconlist_guild.txt");
const QString kDdsName = QStringLiteral("iconlist_guild.dds");
const QString kArchiveName = QStringLiteral("surfaces");
const QString kConnectionError = QStringLiteral("Ошибка соединения с сервером обновлений.");

// The service's kinds of answer.
constexpr int kAtlasKind = 1;
constexpr int kIndexKind = 2;
constexpr int kVersionKind = 3;

// A version answer longer than this is no version (an error page, say).
constexpr int kMaxVersionLength = 5;

// The smallest files that can be what they claim to be.
constexpr int64_t kMinPngSize = 100;
constexpr int64_t kMinIndexSize = 18;
constexpr int64_t kMinDdsSize = 1152;
// A picture narrower and lower than this is no atlas.
constexpr int kMinPictureSide = 16;
// The largest index: a line for each of tens of thousands of guilds. (The
// atlas's bounds are the DDS writer's.)
constexpr int64_t kMaxIndexSize = 4 * 1024 * 1024;

QString LocalPath(const TLauncherSession& session, const QString& name) { return session.launcherDir + name; }

void DeleteLocalFiles(const TLauncherSession& session) {
  for (const QString& name : {kPngName, kIndexName, kDdsName}) platform::DeleteFileAt(LocalPath(session, name));
}

// The address of one kind of answer, with a stamp of its own that defeats
// caches.
QString ServiceUrl(const TLauncherSession& session, int kind) {
  QString base = session.options.GuildIconService;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QStringLiteral("/klan/getfile.php?f=") + QString::number(kind) + QStringLiteral("&r=") +
         QString::number(UnixStampNow());
}

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control; }

QString TrimBlanksAndControls(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// A decimal number of at most five characters with an optional sign; none
// for anything else (an error page, "null").
std::optional<int> VersionNumber(const QString& text) {
  if (text.size() > kMaxVersionLength) return std::nullopt;
  const qsizetype digitsFrom = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
  if (digitsFrom >= text.size()) return std::nullopt;
  for (qsizetype i = digitsFrom; i < text.size(); ++i)
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
  return text.toInt();
}

// A text file as the host's text reading takes it: a byte-order mark selects
// UTF-8 or UTF-16 (either byte order), otherwise the 8-bit code page.
QString DecodeText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
  return CodePageToWide(bytes, CP_CYRILLIC);
}

// The index file's text, its lines joined with CR LF; empty when it cannot be
// read.
QString ReadIndexText(const QString& path) {
  QFile file(platform::NativePath(path));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const QStringList lines = SplitDescriptorLines(DecodeText(file.readAll()));
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

bool Refuse(const QString& message) {
  AddLog(message, ErrorColor, true);
  return false;
}

// A refusal whose cause the message leaves out: the cause goes to launcher.log.
bool Refuse(const TLauncherSession& session, const QString& message, const QString& cause) {
  session.Log(cause);
  return Refuse(message);
}


QString SurfacesArchivePath(const TLauncherSession& session) {
  return session.launcherDir + ClientFolder + kArchiveName + QStringLiteral(".pck");
}

// surfaces.pck exists, or has been created empty; said in the log.
bool EnsureSurfacesArchive(const TLauncherSession& session) {
  if (platform::FileExists(SurfacesArchivePath(session))) return true;
  AddLog(kArchiveName + QStringLiteral(".pck ") + QStringLiteral("не найден") + QStringLiteral("!"), ErrorColor, true);
  AddLog(QStringLiteral("Создание ") + kArchiveName + QStringLiteral(".pck..."), TextColor, true);
  bool created = false;
  try {
    created = CreateEmptyPck(session, kArchiveName);
  } catch (const std::exception& error) {
    session.Log(QString::fromUtf8(error.what()));
  }
  if (created) {
    AddLog(QStringLiteral("готово"), DoneColor, false);
    return true;
  }
  AddLog(QStringLiteral("ошибка"), ErrorColor, false);
  platform::DeleteFileAt(LocalPath(session, kPngName));
  platform::DeleteFileAt(LocalPath(session, kIndexName));
  return false;
}

// Fetches one file of the service into the launcher folder, cut off as soon
// as it passes `maxBytes` (the most a file of its kind is taken as); false,
// said in the log, when the fetch failed or was stopped.
bool FetchFile(const TOperationContext& context, int kind, const QString& name, int64_t maxBytes, TRetry retry) {
  AddLog(name + QStringLiteral("..."), NumberColor, true);
  bool fetched = false;
  try {
    fetched =
        DownloadFile(context, false, ServiceUrl(context.session, kind), LocalPath(context.session, name), false,
                     maxBytes, retry);
  } catch (const std::exception&) {
    AddLog(kConnectionError, ErrorColor, true);
    return false;
  }
  if (!fetched || context.control.cancelled) {
    ReportFailedFetch(context.control, ErrorColor);
    return false;
  }
  AddLog(QStringLiteral("готово"), DoneColor, false);
  return true;
}

// The service's current version, its line begun in the log; the installed
// version stands in for an answer that is no version. None when the service
// could not be asked at all.
std::optional<int> ServiceVersion(const TOperationContext& context, TRetry retry) {
  AddLog(QStringLiteral("Получение версии значков..."), TextColor, true);
  QString answer;
  try {
    answer = TrimBlanksAndControls(DownloadText(context, ServiceUrl(context.session, kVersionKind), retry));
  } catch (const std::exception&) {
    AddLog(kConnectionError, ErrorColor, true);
    return std::nullopt;
  }
  if (answer.isEmpty()) {
    AddLog(QStringLiteral("Ошибка! Попробуйте позже."), ErrorColor, true);
    return -1;
  }
  const std::optional<int> v = VersionNumber(answer);
  if (!v) {
    AddLog(QStringLiteral("Ошибка получения версии значков кланов"), ErrorColor, true);
    context.session.Log(QStringLiteral("Ошибка получения версии значков кланов:") + answer);
    return context.session.options.GuildIconVer;
  }
  if (*v >= 0) AddLog(answer, DoneColor, false);
  return v;
}

// The icon step gave up; the update run goes on without new icons.
void LogIconsSkipped() {
  AddLog(QStringLiteral("Значки кланов не обновлены, обновление клиента продолжается."), ErrorColor, true);
}

}  // namespace

bool GuildIconCheck(const TOperationContext& context) {
  const TLauncherSession& session = context.session;
  if (GuildIconServiceOff(session)) return true;
  // However the icons fare, the client update goes on: no failure here is
  // offered again or ends the run; only a stop does.
  try {
    const std::optional<int> v = ServiceVersion(context, TRetry::GiveUp);
    if (!v) {
      LogIconsSkipped();
      return true;
    }
    AddLog(QStringLiteral(", текущая "), TextColor, false);
    const QString installed = QString::number(session.options.GuildIconVer);
    if (*v == session.options.GuildIconVer || *v < 1) {
      AddLog(installed, DoneColor, false);
      return true;
    }
    AddLog(installed, ErrorColor, false);
    const TRefreshResult result = RefreshIcons(context, *v, TRetry::GiveUp);
    RefreshVersionLabel(session);
    if (context.control.cancelled) return false;
    if (result == TRefreshResult::FetchFailed) LogIconsSkipped();
  } catch (const std::exception& error) {
    if (context.control.cancelled) return false;
    session.Log(QString::fromUtf8(error.what()));
    LogIconsSkipped();
  }
  return true;
}

bool GuildIconRefresh(const TOperationContext& context, int v) {
  return RefreshIcons(context, v, TRetry::AskPlayer) != TRefreshResult::FetchFailed;
}

bool InstallGuildIcons(TLauncherSession& session, int v) {
  const QString png = LocalPath(session, kPngName);
  const QString index = LocalPath(session, kIndexName);
  const QString dds = LocalPath(session, kDdsName);
  const QString pngSizeError = QStringLiteral("Ошибка размера iconlist_guild.png");
  const QString indexSizeError = QStringLiteral("Ошибка размера iconlist_guild.txt");
  const int64_t indexSize = platform::FileSizeOf(index);
  if (platform::FileSizeOf(png) < kMinPngSize) return Refuse(pngSizeError);
  if (indexSize < kMinIndexSize) return Refuse(indexSizeError);
  if (indexSize > kMaxIndexSize)
    return Refuse(session, indexSizeError,
                  QStringLiteral("\"%1\" has %2 bytes, more than the %3 an atlas index may have")
                      .arg(index, QString::number(indexSize), QString::number(kMaxIndexSize)));
  const TDdsConversion conversion = WritePngAsDds(png, dds);
  if (conversion.oversized) return Refuse(session, pngSizeError, conversion.error);
  if (conversion.width < kMinPictureSide && conversion.height < kMinPictureSide) {
    platform::DeleteFileAt(dds);
    if (!conversion.error.isEmpty()) session.Log(conversion.error);
    return Refuse(QStringLiteral("iconlist_guild.png format error"));
  }
  if (!conversion.written) {
    // Whatever lies there is not this picture; the size check below refuses it.
    session.Log(conversion.error);
    platform::DeleteFileAt(dds);
  }
  if (!ReadIndexText(index).contains(QStringLiteral(".dds")))
    return Refuse(QStringLiteral("iconlist_guild.txt format error"));
  if (!EnsureSurfacesArchive(session)) return false;
  if (platform::FileSizeOf(dds) < kMinDdsSize) return Refuse(QStringLiteral("Ошибка размера iconlist_guild.dds"));
  const QString prefix = QStringLiteral("surfaces\\iconset\\");
  if (AddFilesToPck(session, SurfacesArchivePath(session), session.launcherDir, {kDdsName, kIndexName},
                    {prefix + kDdsName, prefix + kIndexName}) != TAddFilesResult::Stored)
    return Refuse(QStringLiteral("Ошибка добавления файлов в архив surfaces.pck"));
  DeleteLocalFiles(session);
  IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("GuildIconVer"), v);
  AddLog(QStringLiteral("Значки обновлены до версии ") + QString::number(v), UpToDateColor, true);
  return true;
}

bool GuildIconServiceOff(const TLauncherSession& session) {
  return session.options.GuildIconService.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

TRefreshResult RefreshIcons(const TOperationContext& context, int v, TRetry retry) {
  TLauncherSession& session = context.session;
  DeleteLocalFiles(session);
  AddLog(QStringLiteral("Получение значков кланов..."), NoteColor, true);
  if (!FetchFile(context, kAtlasKind, kPngName, MaxPngFileBytes, retry)) return TRefreshResult::FetchFailed;
  if (!FetchFile(context, kIndexKind, kIndexName, kMaxIndexSize, retry)) return TRefreshResult::FetchFailed;
  if (!EnsureGameClosed(session, context.control)) {
    AddLog(QStringLiteral("Отмена обновления"), ErrorColor, true);
    return TRefreshResult::GameKept;
  }
  if (!InstallGuildIcons(session, v)) return TRefreshResult::Refused;
  // launcher.ini has it already: memory follows the disk.
  session.options.GuildIconVer = v;
  return TRefreshResult::Installed;
}
