#pragma once
// Reads the content of client files one at a time, so that memory holds no
// more than the largest file. Members are unpacked from their archive, which
// stays open while consecutive files come from it.

#include "client_inventory.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <memory>

class TClientReader {
 public:
  explicit TClientReader(QString elementDir);
  ~TClientReader();
  TClientReader(const TClientReader&) = delete;
  TClientReader& operator=(const TClientReader&) = delete;

  // Replaces `content` by the whole content of `file`, positioned at 0.
  // Raises TPublishFailure naming the file and what is wrong with it.
  void Read(const TClientFile& file, TMemoryStream& content);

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
  void ReadMember(const TClientFile& file, TMemoryStream& content);
  void ReadLoose(const TClientFile& file, TMemoryStream& content);
};
