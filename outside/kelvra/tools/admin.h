// What the commands of kelvra-admin share: how a failure is said.
#pragma once

#include "store/store.h"

#include <cstdint>
#include <string>

namespace admin {

/// \brief Says "kelvra-admin: " and `what` on the standard error; answers the exit status 1.
int fail(const std::string& what);
/// \brief "(code 12: permission denied for table records)": the code of a failed call on the
/// store with the database's own words for it.
std::string why(kelvra::Store& store, int32_t code);

}  // namespace admin
