#pragma once
// The catalog in one include: update lists, server paths, MD5 digests and the
// client's archive names.

#include "catalog/client_archives.h"
#include "catalog/file_list.h"
#include "catalog/md5.h"
#include "catalog/server_path.h"
