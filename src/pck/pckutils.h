#pragma once
// The archive format library in one include: streams, the archive stream
// over .pck and .pkx, file tables, members, the append protocol, empty
// archives and table backups.

#include "pck/file_stream.h"
#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_appender.h"
#include "pck/pck_backup.h"
#include "pck/pck_format.h"
#include "pck/pck_members.h"
#include "pck/pck_stream.h"
#include "pck/stream.h"
#include "pck/zlib_codec.h"
