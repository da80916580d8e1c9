// The internal record text of a record as the server sent it.
//
// YAZ hands out a MARC record it has decoded and written again ("raw"), which turns a record
// with a broken leader or directory into an empty one or reads its leader as data. The bytes
// that came over the wire are made into record text by the toolkit's record reader instead,
// which salvages such records as it does in a file, in the character set that the record's
// own bytes show (record_charset.h).
#pragma once

#include <yaz/zoom.h>

#include <optional>
#include <string>
#include <string_view>

namespace z3950 {

/// Records larger than this are no records to the toolkit's reader (it gathers a record into
/// at most 256,000 bytes, well past what a five-digit record length can state); they are
/// converted from their own directory, as far as the record text can hold them.
inline constexpr size_t kLargestReadRecord = 256000;

/// \brief The bytes the server sent for `record`: the octets of its external data as YAZ
/// received them; for a record that came in another encoding, what YAZ gives as "raw".
/// Empty (with a null data pointer) when the record has no data.
std::string_view serverBytes(ZOOM_record record);

/// \brief The internal record text (without record prefix) of a record's bytes, read as the
/// toolkit's reader reads a record file in the record's character set; EACC segments are
/// converted when `autoCvtEacc` is set. Nothing when the reader finds no record in them.
std::optional<std::u16string> recordText(std::string_view bytes, bool autoCvtEacc);

}  // namespace z3950
