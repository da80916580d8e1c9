// Whole ISO 2709 records out of what a barcode scanner sends over a serial line. A read of
// the port ends at a pause, and a pause says little: a scanner may pause inside one record,
// and scans that follow each other quickly (or wait in the port while the reader is busy)
// come in one read. So the reads are joined into a stream, and a record is taken from it
// only when it is whole: its leader's five-digit length covers bytes that end in the record
// terminator 0x1D.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace loomstore {

class ScanRecords {
 public:
  /// \brief Takes the bytes of one read and answers the records that are whole now, in the
  /// order they came. A record cut by a pause waits for the read that brings its rest; when
  /// that read starts a record of its own instead, or does not end the cut record where its
  /// leader says, the cut record is dropped and the read is taken on its own. Bytes that
  /// start no record (another kind of barcode, the rest of a record whose head was lost) are
  /// skipped up to the next leader.
  std::vector<std::string> Take(std::string_view read);
  /// \brief Forgets a record waiting for its rest.
  void Clear() { pending_.clear(); }
  /// \brief The bytes of a cut record waiting for its rest.
  size_t Pending() const { return pending_.size(); }

 private:
  std::vector<std::string> TakeWhole(std::string_view bytes, bool& cutAtEnd);

  std::string pending_;
};

}  // namespace loomstore
