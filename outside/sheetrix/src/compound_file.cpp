// The compound file's header, allocation tables, directory and streams.
#include "compound_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace sheetrix {
namespace {

// The mark that ends a chain; sector() refuses it and any larger number, so no chain reads past
// its end.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
// A size that means the whole chain, with no cut and no check of its length.
constexpr size_t kWholeChain = std::numeric_limits<size_t>::max();
constexpr size_t kEntrySize = 128;
constexpr size_t kHeaderFatEntries = 109;

uint32_t u32(const char* p) {
  auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint16_t u16(const char* p) {
  auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(b[0] | (b[1] << 8));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

const char* CompoundFile::sector(uint32_t n) const {
  // The header fills slot 0, so sector n lies one sector further on: with 512-byte sectors, sector
  // 0 is at 512 and sector 3 at 2048.
  size_t offset = (size_t(n) + 1) * sectorSize_;
  return n < kEndOfChain && offset + sectorSize_ <= bytes_.size() ? bytes_.data() + offset : nullptr;
}

template <class SectorAt>
bool CompoundFile::chain(const std::string& table, uint32_t start, size_t sectorSize, size_t size, SectorAt sectorAt,
                         std::string& out) const {
  out.clear();
  const size_t entries = table.size() / 4;
  size_t steps = 0;
  // The loop stops at the end mark or once `size` bytes are read. With 512-byte sectors and size
  // 700, two sectors give 512 + 188 bytes. A chain that ends after one sector fails the final
  // length check.
  for (uint32_t s = start; s != kEndOfChain && out.size() < size;) {
    // A chain longer than the table has entries runs in a circle.
    if (s >= entries || ++steps > entries) return false;
    const char* p = sectorAt(s);
    if (!p) return false;
    out.append(p, std::min(sectorSize, size - out.size()));
    s = u32(table.data() + size_t(s) * 4);
  }
  return size == kWholeChain || out.size() == size;
}

bool CompoundFile::open(std::string bytes) {
  bytes_ = std::move(bytes);
  const char* h = bytes_.data();
  // Bytes shorter than a 512-byte header, or without the eight-byte signature, are refused.
  if (bytes_.size() < 512 || bytes_.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0) return false;
  const uint16_t shift = u16(h + 0x1E), miniShift = u16(h + 0x20);
  // Only shift 9 or 12 is accepted, which is 512- or 4,096-byte sectors, and only 64-byte mini
  // sectors.
  if ((shift != 9 && shift != 12) || miniShift != 6) return false;
  sectorSize_ = size_t(1) << shift;
  miniSectorSize_ = size_t(1) << miniShift;
  miniCutoff_ = u32(h + 0x38);
  const size_t sectors = bytes_.size() / sectorSize_;

  // The sectors of the allocation table: the first 109 named in the header, the rest in a
  // chain of sectors of their own, each ending with the next one's number.
  const uint32_t fatSectors = u32(h + 0x2C);
  if (fatSectors > sectors) return false;
  std::string fatList(h + 0x4C, kHeaderFatEntries * 4);
  uint32_t next = u32(h + 0x44);
  // Each further list sector gives sectorSize_ - 4 bytes of numbers. The loop stops once
  // fatSectors numbers are listed, at an end or free mark, or after more steps than the file has
  // sectors.
  for (size_t steps = 0; next != kEndOfChain && next != kFreeSector && fatList.size() / 4 < fatSectors; ++steps) {
    const char* p = sector(next);
    if (!p || steps > sectors) return false;
    fatList.append(p, sectorSize_ - 4);
    next = u32(p + sectorSize_ - 4);
  }
  if (fatList.size() / 4 < fatSectors) return false;
  fat_.clear();
  // Only the first fatSectors numbers are used; any header slots beyond them are ignored.
  for (uint32_t i = 0; i < fatSectors; ++i) {
    const char* p = sector(u32(fatList.data() + size_t(i) * 4));
    if (!p) return false;
    fat_.append(p, sectorSize_);
  }

  auto big = [this](uint32_t n) { return sector(n); };
  // The directory must hold at least its first entry, the root, whose stream size and start are
  // read below.
  if (!chain(fat_, u32(h + 0x30), sectorSize_, kWholeChain, big, directory_) || directory_.size() < kEntrySize)
    return false;
  const uint32_t miniFatStart = u32(h + 0x3C);
  if (miniFatStart != kEndOfChain && !chain(fat_, miniFatStart, sectorSize_, kWholeChain, big, miniFat_)) return false;
  // The root entry's stream is the mini stream.
  const size_t rootSize = u32(directory_.data() + 0x78);
  if (rootSize > bytes_.size()) return false;
  return chain(fat_, u32(directory_.data() + 0x74), sectorSize_, rootSize, big, miniStream_);
}

bool CompoundFile::stream(std::string_view name, std::string& out) const {
  for (size_t at = 0; at + kEntrySize <= directory_.size(); at += kEntrySize) {
    const char* e = directory_.data() + at;
    const size_t nameBytes = u16(e + 0x40);
    if (e[0x42] != 2 || nameBytes != (name.size() + 1) * 2) continue;  // a stream, its name and a NUL
    // Names are stored as UTF-16LE: each unit's high byte must be zero, and its low byte must
    // match the ASCII name regardless of case.
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = e[2 * i + 1] == 0 && lower(e[2 * i]) == lower(name[i]);
    if (!same) continue;
    // Sizes past 4 GB belong to files of 4,096-byte sectors only; a stream is never larger
    // than its file.
    const size_t size = u32(e + 0x78) + (sectorSize_ == 4096 ? size_t(u32(e + 0x7C)) << 32 : 0);
    if (size > bytes_.size()) return false;
    const uint32_t start = u32(e + 0x74);
    // Streams at or above the cutoff are read from full sectors. Smaller ones are read from
    // 64-byte mini sectors in miniStream_, where mini sector n starts at n * 64.
    if (size >= miniCutoff_) return chain(fat_, start, sectorSize_, size, [this](uint32_t n) { return sector(n); }, out);
    auto mini = [this](uint32_t n) -> const char* {
      size_t offset = size_t(n) * miniSectorSize_;
      return offset + miniSectorSize_ <= miniStream_.size() ? miniStream_.data() + offset : nullptr;
    };
    return chain(miniFat_, start, miniSectorSize_, size, mini, out);
  }
  return false;
}

}  // namespace sheetrix
