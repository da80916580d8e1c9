// The records of a file that kelvra-admin imports, read one at a time so that the memory an
// import takes does not grow with the file: internal record text (every "<marc>" ...
// "</marc>", whatever stands between them), or else ISO 2709 records in any form the
// toolkit reads.
#pragma once

#include <loomkit/MarcFile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvra {

class RecordReader {
 public:
  /// What a read found.
  enum Read {
    kRecord,   ///< the next record
    kTooLong,  ///< the next record, longer than any record can be: passed over
    kEnd,      ///< no further record
    kFailed,   ///< the file could not be read on
  };

  /// The longest record text an import takes, in bytes of the file.
  static constexpr size_t kLongestRecord = size_t(4) << 20;

  RecordReader() = default;
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  /// \brief Opens `path` and learns its form, which the whole file decides (a text file is
  /// UTF-16LE after FF FE, UTF-8 with or without its mark when every byte of it is, else in
  /// the ANSI code page; it holds internal record text when "<marc>" stands anywhere in it):
  /// one read through the file before its first record. A pipe, which cannot be read twice,
  /// holds internal record text, each record in UTF-8 when it is. False when it cannot be read.
  bool open(const std::string& path);
  /// \brief The next record's text into `text` (left empty unless `decode`).
  Read next(std::u16string& text, bool decode = true);

 private:
  bool scan();
  bool streamed();
  bool fill();
  size_t find(const std::string& pattern, size_t from) const;
  void drop(size_t bytes);

  int fd_ = -1;
  bool marcText_ = false;   // internal record text, else ISO 2709
  static constexpr int kEachRecord = -100;  // UTF-8 or ANSI as each record is
  int codePage_ = 0;        // of internal record text: -1 UTF-16LE, 65001 UTF-8, 0 ANSI
  size_t unit_ = 1;         // bytes a code unit: 2 for UTF-16LE
  std::string open_, close_;  // "<marc>" and "</marc>" in the file's units
  std::string buffer_;      // bytes read, those before at_ taken; buffer_[0] begins a code unit
  size_t at_ = 0;
  bool end_ = false;        // the file has been read to its end
  CMarcFile iso_;
  std::vector<char16_t> isoBuffer_;
};

}  // namespace kelvra
