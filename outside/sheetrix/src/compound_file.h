// A compound file (OLE2 structured storage), the container of a legacy .xls: its streams, each
// a chain of sectors that the file's allocation table links, small streams in the mini stream.
// Every sector number and length the file gives is checked, and every chain is followed at
// most as many steps as the file has sectors.
#pragma once

#include <string>
#include <string_view>

namespace sheetrix {

class CompoundFile {
 public:
  /// \brief Takes the bytes of a whole file; false when they are no compound file.
  bool open(std::string bytes);
  /// \brief The bytes of the first stream named `name` (ASCII, without regard to case); false
  /// when there is none or its chain of sectors is damaged.
  bool stream(std::string_view name, std::string& out) const;

 private:
  // A chain of sectors of `sectorSize` bytes, each found by `sectorAt` (null: no such sector),
  // linked by `table`, cut to `size` bytes.
  template <class SectorAt>
  bool chain(const std::string& table, uint32_t start, size_t sectorSize, size_t size, SectorAt sectorAt,
             std::string& out) const;
  const char* sector(uint32_t n) const;

  std::string bytes_;
  size_t sectorSize_ = 512;
  size_t miniSectorSize_ = 64;
  size_t miniCutoff_ = 4096;
  std::string fat_;        // the allocation table: a 32-bit next sector per sector
  std::string miniFat_;    // the same for the mini stream's sectors
  std::string miniStream_; // the root entry's stream, which holds the small streams
  std::string directory_;  // entries of 128 bytes
};

}  // namespace sheetrix
