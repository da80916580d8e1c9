#include "scan_records.h"

#include <cstdint>
#include <optional>

namespace loomstore {
namespace {

constexpr char kRecordEnd = 0x1D;
constexpr char kFieldEnd = 0x1E;
constexpr size_t kLeaderLength = 24;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t number(std::string_view s, size_t at, size_t width) {
  size_t v = 0;
  for (size_t i = at; i < at + width; ++i) v = v * 10 + size_t(s[i] - '0');
  return v;
}

// What the bytes at the start of `s` can be: no leader, the start of one that is cut before
// its length or its directory's end is known, or a leader whose record is `length` bytes.
struct Leader {
  bool possible = false;
  std::optional<size_t> length;
};

// A leader has digits in its length (0-4) and base address (12-16), and its directory ends
// with a field terminator just before the base address. Only what `s` holds is looked at.
Leader leaderAt(std::string_view s) {
  for (size_t i = 0; i < 17 && i < s.size(); ++i)
    if ((i < 5 || i >= 12) && !isDigit(s[i])) return {};
  Leader l;
  if (s.size() >= 5) {
    l.length = number(s, 0, 5);
    if (*l.length < kLeaderLength + 2) return {};
  }
  if (s.size() >= 17) {
    const size_t base = number(s, 12, 5);
    if (base < kLeaderLength + 1 || base >= *l.length) return {};
    if (s.size() >= base && s[base - 1] != kFieldEnd) return {};
  }
  l.possible = true;
  return l;
}

// A record that starts `s` and ends in `s` where its leader says.
bool wholeAtStart(std::string_view s) {
  Leader l = leaderAt(s);
  return l.possible && l.length && *l.length <= s.size() && s[*l.length - 1] == kRecordEnd;
}

}  // namespace

std::vector<std::string> ScanRecords::TakeWhole(std::string_view bytes, bool& cutAtEnd) {
  std::vector<std::string> records;
  cutAtEnd = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::string_view rest = bytes.substr(pos);
    Leader l = leaderAt(rest);
    if (!l.possible) {
      ++pos;  // no record starts here: look for one further on
      continue;
    }
    if (!l.length || *l.length > rest.size()) {
      pending_.assign(rest);
      cutAtEnd = true;
      break;
    }
    if (rest[*l.length - 1] != kRecordEnd) {
      ++pos;  // its length does not match its bytes: no record
      continue;
    }
    records.emplace_back(rest.substr(0, *l.length));
    pos += *l.length;
  }
  return records;
}

std::vector<std::string> ScanRecords::Take(std::string_view read) {
  bool cut = false;
  if (read.empty()) return {};
  if (pending_.empty()) return TakeWhole(read, cut);
  std::string joined = pending_ + std::string(read);
  pending_.clear();
  const Leader cutRecord = leaderAt(joined);
  const bool completes = cutRecord.length && *cutRecord.length <= joined.size() &&
                         joined[*cutRecord.length - 1] == kRecordEnd;
  // A read that starts a record of its own is a new scan, unless it ends the cut record
  // right where that record's leader says and is no whole record by itself.
  const bool ownStart = leaderAt(read).possible;
  bool join;
  if (ownStart)
    join = completes && !wholeAtStart(read);
  else
    join = completes || !cutRecord.length || joined.size() < *cutRecord.length;
  return join ? TakeWhole(joined, cut) : TakeWhole(read, cut);
}

}  // namespace loomstore
