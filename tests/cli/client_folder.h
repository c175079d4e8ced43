#pragma once
// Game client folders for the tests of mirvane-cli: writing archives the way
// an operator's tool does, copying a folder, and reading back what a client
// folder holds, archive members included.

#include "common/archive_members.h"
#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_appender.h"
#include "pck/pck_backup.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <string>

// An archive of `members` (path -> content), written through the library's
// own writer, as an operator's tool would.
inline void WriteArchive(const QString& path, const QMap<QString, QByteArray>& members) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(CreateEmptyPckFile(path));
  TPckWriter writer(path);
  for (auto member = members.cbegin(); member != members.cend(); ++member) {
    TMemoryStream content(member.value());
    writer.AddContent(member.key(), content, content.Size());
  }
  ASSERT_TRUE(writer.Finish());
}

inline void CopyFolder(const QString& from, const QString& to) {
  QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = to + file.mid(from.size());
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
  }
}

// The members of the archive at `path` as they read back, under the key the
// game finds them by (MemberKey: any letter case) -> content. A table that
// does not load, or repeats a name, shows as a "<table>" entry, so that
// comparing two folders reports it.
inline QMap<QString, QByteArray> ArchiveMembers(const QString& path) {
  atableentry table;
  TTableFacts facts;
  if (!ReadFileTable(path, table, &facts)) return {{QStringLiteral("<table>"), "does not load"}};
  const QMap<QString, QByteArray> read = MembersOf(path);
  QMap<QString, QByteArray> members;
  if (facts.duplicates != 0) members.insert(QStringLiteral("<table>"), "records that repeat a name");
  for (auto member = read.cbegin(); member != read.cend(); ++member)
    members.insert(MemberKey(member.key()), member.value());
  return members;
}

// What the client folder element under `root` holds: every member of its
// archives, keyed "archive.pck:member key", and every other file, keyed by
// its path relative to element (letter case counts there).
inline QMap<QString, QByteArray> ClientFiles(const QString& root) {
  const QString element = root + QStringLiteral("/element");
  QMap<QString, QByteArray> files;
  QDirIterator walk(element, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString file = walk.next();
    const QString relative = file.mid(element.size() + 1);
    if (relative.endsWith(QLatin1String(".pck"))) {
      const QMap<QString, QByteArray> members = ArchiveMembers(file);
      for (auto member = members.cbegin(); member != members.cend(); ++member)
        files.insert(relative + QLatin1Char(':') + member.key(), member.value());
    } else {
      QFile content(file);
      files.insert(relative, content.open(QIODevice::ReadOnly) ? content.readAll() : QByteArray("<unreadable file>"));
    }
  }
  return files;
}

// Every file under `folder` as raw bytes, keyed by its relative path: a
// folder that nothing wrote to compares equal.
inline QMap<QString, QByteArray> FolderBytes(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString file = walk.next();
    QFile content(file);
    files.insert(file.mid(folder.size() + 1),
                 content.open(QIODevice::ReadOnly) ? content.readAll() : QByteArray("<unreadable file>"));
  }
  return files;
}

// The keys in which two such maps differ, one line each, empty when they are
// equal: a failing comparison names the files instead of printing their bytes.
inline std::string Differences(const QMap<QString, QByteArray>& expected, const QMap<QString, QByteArray>& actual) {
  std::string lines;
  for (auto file = expected.cbegin(); file != expected.cend(); ++file) {
    if (!actual.contains(file.key()))
      lines += "missing: " + file.key().toStdString() + '\n';
    else if (actual.value(file.key()) != file.value())
      lines += "differs: " + file.key().toStdString() + '\n';
  }
  for (auto file = actual.cbegin(); file != actual.cend(); ++file)
    if (!expected.contains(file.key())) lines += "unexpected: " + file.key().toStdString() + '\n';
  return lines;
}
