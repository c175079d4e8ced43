#pragma once
// Writing the update server's file lists, the form LoadListFile reads: lines
// "path=MD5" ending in CR LF, as UTF-16LE text, packed in one zlib stream.

#include "catalog/file_list.h"

#include <QByteArray>

#include <vector>

QByteArray PackListFile(const std::vector<TListLine>& lines);
