#pragma once
// Reads client files from the disk, one at a time and in order, as stored:
// a member's stored bytes, a loose file whole. Turning them into content
// (UnpackClientFile) touches no file, so it can run on another thread while
// the next files are read.

#include "client_inventory.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <memory>
#include <optional>

// A client file as read from the disk.
struct TStoredClientFile {
  QString name;                          // how messages name it (DescribeClientFile)
  std::optional<fileTableEntry> member;  // its archive's entry; none for a loose file
  QByteArray bytes;                      // the member's stored bytes, or the loose file's content
};

class TClientReader {
 public:
  explicit TClientReader(QString elementDir);
  ~TClientReader();
  TClientReader(const TClientReader&) = delete;
  TClientReader& operator=(const TClientReader&) = delete;

  // Reads `file` as stored. Members come from their archive, which stays open
  // while consecutive files come from it. Raises TPublishFailure naming the
  // file and what is wrong with it.
  TStoredClientFile ReadStored(const TClientFile& file);

 private:
  struct TOpenArchive {
    int number = -1;
    atableentry table;
    TNameIndex index;
    int64_t tableOffset = 0;
    std::unique_ptr<TPckStream> pck;
  };

  QString elementDir_;
  TOpenArchive archive_;

  TOpenArchive& Archive(int number);
  TStoredClientFile ReadMember(const TClientFile& file);
  TStoredClientFile ReadLoose(const TClientFile& file);
};

// Writes the content of a file ReadStored read into `content` at its
// position. Raises TPublishFailure naming the file when a member's bytes do
// not unpack into the content size its archive's table gives.
void UnpackClientFile(const TStoredClientFile& stored, TStream& content);
