// kelvra-admin import: the records of a file stored into a record database, a batch at a time.
#pragma once

#include "store/store.h"

#include <cstddef>
#include <string>

namespace admin {

/// Where an import starts: record `from` of the file (counted from 1), stored under `token`
/// when given (the first record of a batch whose commit was cut off in a stopped import; the
/// records after it are stored under tokens made from it).
struct ImportStart {
  size_t from = 1;
  std::string token;
};

/// \brief Stores the records of the file at `path` from `start` on; `rest` is the command's
/// server, database and file as shell words, for the command that goes on after a stop. The
/// exit status: 0 when every record was stored.
int importFile(kelvra::Store& store, const kelvra::DatabaseInfo& db, const std::string& path, const ImportStart& start,
               const std::string& rest);

}  // namespace admin
