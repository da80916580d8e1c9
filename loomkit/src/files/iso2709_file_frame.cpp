// Pairing a record's directory entries with its data before the record is converted.
//
// The conversion pairs the k-th entry (in the order of their starting positions) with the k-th
// piece of data ended by a field terminator, counted from just after the directory's first
// terminator. That is right for every record whose directory and data agree, and for records
// whose lengths and starts were counted in other units than the bytes they hold (a record
// converted to another character set without its directory), which is why the lengths are not
// used to find the data. Where the directory and the data disagree in number, or the directory
// does not end where its first terminator stands, the same pairing shows data under other
// fields' tags. Such a record is laid out again here, each field's data after its own entry, so
// that the conversion pairs it right; what cannot be paired with certainty is left out.
#include "iso2709_file_internal.h"

#include <platform/words.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace loomkit::files {
namespace {

constexpr unsigned kFieldEnd = 0x1E;
constexpr unsigned kRecordEnd = 0x1D;
constexpr size_t kLeader = 24;
constexpr size_t kEntry = 12;

template <class Unit>
unsigned u(Unit c) {
  return unsigned(std::make_unsigned_t<Unit>(c));
}

template <class Unit>
bool isDigit(Unit c) {
  return u(c) >= '0' && u(c) <= '9';
}

// The number in `width` digits at p; -1 when one of them is no digit.
template <class Unit>
long numberAt(const Unit* p, int width) {
  long v = 0;
  for (int i = 0; i < width; ++i) {
    if (!isDigit(p[i])) return -1;
    v = v * 10 + long(u(p[i]) - '0');
  }
  return v;
}

template <class Unit>
size_t findFieldEnd(const Unit* r, size_t from, size_t end) {
  if constexpr (sizeof(Unit) == 1) {
    const void* hit = from < end ? std::memchr(r + from, int(kFieldEnd), end - from) : nullptr;
    return hit ? size_t(static_cast<const Unit*>(hit) - r) : size_t(-1);
  } else {
    for (size_t i = from; i < end; ++i)
      if (u(r[i]) == kFieldEnd) return i;
    return size_t(-1);
  }
}

// A tag as MARC writes them: three letters or digits, and not the leader's "000".
template <class Unit>
bool plausibleTag(const Unit* t) {
  bool zeros = true;
  for (int k = 0; k < 3; ++k) {
    unsigned c = u(t[k]);
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
    zeros = zeros && c == '0';
  }
  return !zeros;
}

struct Entry {
  size_t at;    // offset of the entry in the record
  long length;  // its length column, -1 when it is no number
  long start;   // its start column, -1 when it is no number
  long key;     // what it is sorted by: its start, or the start of the entry before it
};

struct Piece {
  size_t offset;  // from the start of the data
  size_t length;  // its field terminator included
};

// One field of the record as laid out again: the entry's tag and a run of the data.
struct Pair {
  size_t tag;  // offset of the tag in the record
  size_t from, to;
};

template <class Unit>
class Framer {
 public:
  explicit Framer(const std::basic_string<Unit>& record) : r_(record.data()), n_(record.size()) {}

  // False when the record is to be converted as it stands; otherwise `pairs` holds its fields.
  bool frame(std::vector<Pair>& pairs);

 private:
  // Whether [24, at) holds whole entries, each with digits in its length and start columns.
  bool wholeDirectory(size_t at) const {
    if (at < kLeader || (at - kLeader) % kEntry != 0) return false;
    for (size_t e = kLeader; e < at; e += kEntry)
      if (numberAt(r_ + e + 3, 4) < 0 || numberAt(r_ + e + 7, 5) < 0) return false;
    return true;
  }
  void readEntries(size_t dirEnd);
  void readPieces();
  bool hasHigh(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i)
      if (u(a_[i]) >= 0x80) return true;
    return false;
  }
  // The piece that starts at `offset`, or -1.
  long pieceAt(long offset) const {
    auto it = std::lower_bound(pieces_.begin(), pieces_.end(), size_t(offset),
                               [](const Piece& p, size_t o) { return p.offset < o; });
    return it != pieces_.end() && long(it->offset) == offset ? long(it - pieces_.begin()) : -1;
  }
  bool exact(long length, long start) const {
    long j = start < 0 ? -1 : pieceAt(start);
    return j >= 0 && long(pieces_[size_t(j)].length) == length;
  }
  void pairPiece(std::vector<Pair>& out, size_t tagAt, size_t j) const {
    out.push_back({tagAt, dataStart_ + pieces_[j].offset, dataStart_ + pieces_[j].offset + pieces_[j].length - 1});
  }
  bool byPosition(std::vector<Pair>& out) const;
  void salvage(std::vector<Pair>& out) const;
  // Pairs entries [ia, ib) with pieces [ja, jb) in order; with `checked`, stops at the first
  // pair whose piece is plain ASCII of another length than the entry says (in a piece of
  // other characters the length may be counted in other units). In the last gap of a record
  // cut short, the entry after the last piece takes what follows it.
  void walk(std::vector<Pair>& out, size_t ia, size_t ib, size_t ja, size_t jb, bool checked, bool lastGap) const;

  const Unit* r_;
  size_t n_;
  size_t end_ = 0;        // the data's end: before the record terminator, or the record's end
  bool cut_ = false;      // the record ends without its terminator (the file or the next record cut it)
  size_t dataStart_ = 0;  // where the data begins
  const Unit* a_ = nullptr;
  size_t dataLength_ = 0;
  std::vector<Entry> entries_;  // in the order of their starting positions
  std::vector<Piece> pieces_;
  size_t tail_ = 0;  // units after the last field terminator
};

template <class Unit>
void Framer<Unit>::readEntries(size_t dirEnd) {
  // Entries are counted up to and including the directory's terminator, as the conversion
  // counts them: a directory one unit short of whole entries keeps its last one.
  const size_t count = (dirEnd + 1 - kLeader) / kEntry;
  entries_.clear();
  entries_.reserve(count);
  // The conversion's order: by starting position, stable; an entry whose start is no number
  // keeps its place after the entry before it. Most directories are in that order already.
  bool inOrder = true;
  long previous = 0;
  for (size_t k = 0; k < count; ++k) {
    size_t e = kLeader + k * kEntry;
    long start = e + kEntry <= dirEnd ? numberAt(r_ + e + 7, 5) : -1;
    long key = start >= 0 ? start : previous;
    inOrder = inOrder && key >= previous;
    previous = key;
    entries_.push_back({e, numberAt(r_ + e + 3, 4), start, key});
  }
  if (!inOrder)
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
}

template <class Unit>
void Framer<Unit>::readPieces() {
  a_ = r_ + dataStart_;
  dataLength_ = end_ - dataStart_;
  pieces_.clear();
  size_t p = dataStart_;
  for (;;) {
    size_t q = findFieldEnd(r_, p, end_);
    if (q == size_t(-1)) break;
    pieces_.push_back({p - dataStart_, q + 1 - p});
    p = q + 1;
  }
  tail_ = end_ - p;
}

template <class Unit>
bool Framer<Unit>::frame(std::vector<Pair>& pairs) {
  pairs.clear();
  if (n_ <= kLeader) return false;
  cut_ = u(r_[n_ - 1]) != kRecordEnd;
  end_ = cut_ ? n_ : n_ - 1;
  const size_t firstEnd = findFieldEnd(r_, kLeader, end_);
  const long base = numberAt(r_ + 12, 5);
  size_t dirEnd;
  if (firstEnd != size_t(-1) && wholeDirectory(firstEnd)) {
    dirEnd = firstEnd;
  } else if (base > long(kLeader) && size_t(base) - 1 < end_ && size_t(base) - 1 <= firstEnd &&
             wholeDirectory(size_t(base) - 1) &&
             !(size_t(base) - 1 + kEntry <= end_ && numberAt(r_ + base - 1 + 3, 4) >= 0 &&
               numberAt(r_ + base - 1 + 7, 5) >= 0)) {
    // The directory is whole up to the base address and does not go on there, but its
    // terminator is missing or something else stands in its place: the data begins at the
    // base address, not after the first field.
    dirEnd = size_t(base) - 1;
  } else if (firstEnd != size_t(-1)) {
    dirEnd = firstEnd;
  } else {
    return false;  // no directory terminator: a record without fields
  }
  bool asItStands = dirEnd == firstEnd;
  readEntries(dirEnd);
  // The directory and the data agree: every entry's start and length are its piece's.
  auto agreeFrom = [&](size_t start) {
    dataStart_ = start;
    readPieces();
    bool agree = entries_.size() <= pieces_.size();
    for (size_t k = 0; agree && k < entries_.size(); ++k)
      agree = entries_[k].start == long(pieces_[k].offset) && entries_[k].length == long(pieces_[k].length);
    return agree;
  };
  bool agree = agreeFrom(dirEnd + 1);
  // Something else (left over, say, from entries taken out) may stand between the directory's
  // terminator and the base address, where the data begins: it ends with a field terminator,
  // and the directory agrees with the data from there.
  if (!agree && base > long(dirEnd) + 1 && size_t(base) - 1 < end_ && u(r_[base - 1]) == kFieldEnd) {
    if (agreeFrom(size_t(base))) {
      agree = true;
      asItStands = false;
    } else {
      agreeFrom(dirEnd + 1);
    }
  }
  const size_t n = entries_.size(), m = pieces_.size();
  // As many entries as pieces, and a directory that agrees with itself (each field starting
  // where the one before it ends): lengths counted in other units, paired in data order.
  bool sameCount = !agree && n == m;
  if (sameCount) {
    long next = 0;
    const Entry* previous = nullptr;
    for (const Entry& e : entries_) {
      if (e.length < 1 || e.start < 0) {
        sameCount = false;
        break;
      }
      if (previous && previous->start == e.start && previous->length == e.length) continue;
      if (e.start != next) {
        sameCount = false;
        break;
      }
      next = e.start + e.length;
      previous = &e;
    }
  }
  if (agree || sameCount) {
    if (asItStands) return false;
    for (size_t k = 0; k < n; ++k) pairPiece(pairs, entries_[k].at, k);
    return true;
  }
  if (!byPosition(pairs)) salvage(pairs);
  return true;
}

template <class Unit>
bool Framer<Unit>::byPosition(std::vector<Pair>& out) const {
  // The directory's own account, where it covers the data exactly: each field from its start
  // for its length, one after the other from the start of the data to its end. Fields may
  // lack their terminator, two entries may share their data, and a field may stop at a
  // terminator inside it (the rest of it is left out); the field in which the record was cut
  // keeps what it has, and those after it have nothing.
  out.clear();
  const bool cut = cut_ || tail_ > 0;
  long next = 0;
  const Entry* previous = nullptr;
  for (const Entry& e : entries_) {
    if (e.length < 1 || e.start < 0) return false;
    if (previous && previous->start == e.start && previous->length == e.length) {
      if (!out.empty() && out.back().tag == previous->at) out.push_back({e.at, out.back().from, out.back().to});
      previous = &e;
      continue;
    }
    if (e.start != next) return false;
    previous = &e;
    next = e.start + e.length;
    const size_t s = size_t(e.start), l = size_t(e.length);
    if (s >= dataLength_) {
      if (!cut) return false;
      continue;
    }
    if (s + l > dataLength_) {
      if (findFieldEnd(a_, s, dataLength_) != size_t(-1)) return false;
      out.push_back({e.at, dataStart_ + s, dataStart_ + dataLength_});
      continue;
    }
    size_t inner = findFieldEnd(a_, s, s + l);
    if (inner == size_t(-1)) {
      out.push_back({e.at, dataStart_ + s, dataStart_ + s + l});
    } else if (inner == s + l - 1 || u(a_[s + l - 1]) == kFieldEnd) {
      out.push_back({e.at, dataStart_ + s, dataStart_ + inner});
    } else {
      return false;
    }
  }
  if (size_t(next) < dataLength_) return false;
  return true;
}

template <class Unit>
void Framer<Unit>::walk(std::vector<Pair>& out, size_t ia, size_t ib, size_t ja, size_t jb, bool checked,
                        bool lastGap) const {
  size_t i = ia, j = ja;
  for (; i < ib && j < jb; ++i, ++j) {
    const Entry& e = entries_[i];
    const Piece& p = pieces_[j];
    if (checked && e.length >= 0 && size_t(e.length) != p.length && !hasHigh(p.offset, p.offset + p.length)) return;
    pairPiece(out, e.at, j);
  }
  if (lastGap && i < ib && j == jb && (tail_ > 0))
    out.push_back({entries_[i].at, dataStart_ + dataLength_ - tail_, dataStart_ + dataLength_});
}

template <class Unit>
void Framer<Unit>::salvage(std::vector<Pair>& out) const {
  out.clear();
  const size_t n = entries_.size(), m = pieces_.size();
  // Anchors: entries whose start and length are exactly a piece's. Between two of them (or
  // before the first), as many entries as pieces pair in order; elsewhere pairs are taken in
  // order only while no plain-ASCII piece contradicts its entry's length.
  struct Anchor {
    size_t i, j;
  };
  std::vector<Anchor> anchors;
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    long j = e.start < 0 ? -1 : pieceAt(e.start);
    if (j < 0 || long(pieces_[size_t(j)].length) != e.length) continue;
    if (anchors.empty() || size_t(j) > anchors.back().j) anchors.push_back({i, size_t(j)});
  }
  const bool wholeEnd = !cut_ && tail_ == 0;
  if (!anchors.empty()) {
    size_t pi = 0, pj = 0;  // the first entry and piece after the last anchor
    for (size_t a = 0; a <= anchors.size(); ++a) {
      const bool last = a == anchors.size();
      const size_t ai = last ? n : anchors[a].i, aj = last ? m : anchors[a].j;
      const bool bounded = !last || wholeEnd;
      walk(out, pi, ai, pj, aj, !(ai - pi == aj - pj && bounded), last);
      if (last) break;
      pairPiece(out, entries_[ai].at, aj);
      // Entries right after an anchor that name the same data share it.
      size_t k = ai + 1;
      while (k < n && entries_[k].start == entries_[ai].start && entries_[k].length == entries_[ai].length)
        pairPiece(out, entries_[k++].at, aj);
      pi = k;
      pj = aj + 1;
    }
    return;
  }
  // No entry of the directory as it stands is exact: it may be out of step with its leader
  // (a leader a few characters short or long), or have lost characters. Entries are looked for
  // at every offset from the leader's end on: twelve units whose start and length are exactly a
  // piece's, after a tag of letters and digits (not "000", the leader's name). Where entries
  // were lost, the tag of the first one after the gap may hold what is left of a lost one: an
  // entry is taken only where the directory starts with it, or right after another whose start
  // and length are exact.
  const size_t dirEnd = dataStart_ - 1;
  auto exactAt = [&](size_t x) {
    long length = numberAt(r_ + x + 3, 4), start = numberAt(r_ + x + 7, 5);
    return length > 0 && exact(length, start);
  };
  for (size_t x = 20; x + kEntry <= dirEnd;) {
    if (exactAt(x) && plausibleTag(r_ + x) && (x <= kLeader || (x >= 20 + kEntry && exactAt(x - kEntry)))) {
      long length = numberAt(r_ + x + 3, 4), start = numberAt(r_ + x + 7, 5);
      out.push_back({x, dataStart_ + size_t(start), dataStart_ + size_t(start + length) - 1});
      x += kEntry;
    } else {
      ++x;
    }
  }
  if (!out.empty()) {
    std::stable_sort(out.begin(), out.end(), [](const Pair& a, const Pair& b) { return a.from < b.from; });
    return;
  }
  // Nothing is exact, but the entries and the data agree in number: data order, as ever.
  if (n == m && wholeEnd) walk(out, 0, n, 0, m, false, true);
}

// Whether the record's directory, as it stands, names its data exactly: entries in order up
// to the first field terminator, each starting where the one before it ends and as long as the
// piece of data there. Nearly every record does; they are told without building anything.
template <class Unit>
bool namesItsDataExactly(const std::basic_string<Unit>& record) {
  const Unit* r = record.data();
  const size_t n = record.size();
  if (n <= kLeader) return true;
  const size_t end = u(r[n - 1]) == kRecordEnd ? n - 1 : n;
  const size_t dirEnd = findFieldEnd(r, kLeader, end);
  if (dirEnd == size_t(-1)) return true;  // no fields either way
  if ((dirEnd - kLeader) % kEntry != 0) return false;
  size_t at = dirEnd + 1;
  long offset = 0;
  for (size_t e = kLeader; e < dirEnd; e += kEntry) {
    long length, start;
    if constexpr (sizeof(Unit) == 1) {
      // The nine digits of an entry's numbers, eight at once.
      const uint64_t w = platform::words::bytesAt(r + e + 3);
      if (!platform::words::allBytesDigits(w) || !isDigit(r[e + 11])) return false;
      uint64_t d = w - platform::words::kByteOnes * '0';
      const auto digit = [&](int k) { return long((d >> (8 * k)) & 0xFF); };
      length = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
      start = (((digit(4) * 10 + digit(5)) * 10 + digit(6)) * 10 + digit(7)) * 10 + long(u(r[e + 11]) - '0');
    } else {
      length = numberAt(r + e + 3, 4);
      start = numberAt(r + e + 7, 5);
    }
    if (length < 1 || start != offset) return false;
    const size_t fieldEnd = findFieldEnd(r, at, end);
    if (fieldEnd == size_t(-1) || long(fieldEnd + 1 - at) != length) return false;
    at = fieldEnd + 1;
    offset += length;
  }
  return true;
}

template <class Unit>
bool pairFieldsIn(std::basic_string<Unit>& record) {
  if (namesItsDataExactly(record)) return false;
  Framer<Unit> framer(record);
  std::vector<Pair> pairs;
  if (!framer.frame(pairs)) return false;
  // The leader as it was, one entry per field in data order, the fields, the terminator.
  std::basic_string<Unit> out;
  size_t dataLength = 0;
  for (const Pair& p : pairs) dataLength += p.to - p.from + 1;
  out.reserve(kLeader + pairs.size() * kEntry + 1 + dataLength + 1);
  out.append(record, 0, kLeader);
  size_t start = 0;
  char digits[16];
  for (const Pair& p : pairs) {
    out.append(record, p.tag, 3);
    size_t length = std::min<size_t>(p.to - p.from + 1, 9999);
    std::snprintf(digits, sizeof digits, "%04zu%05zu", length, std::min<size_t>(start, 99999));
    for (int k = 0; k < 9; ++k) out.push_back(Unit(digits[k]));
    start += p.to - p.from + 1;
  }
  out.push_back(Unit(kFieldEnd));
  for (const Pair& p : pairs) {
    out.append(record, p.from, p.to - p.from);
    out.push_back(Unit(kFieldEnd));
  }
  out.push_back(Unit(kRecordEnd));
  record = std::move(out);
  return true;
}

}  // namespace

bool pairFields(std::string& record) { return pairFieldsIn(record); }
bool pairFields(std::u16string& record) { return pairFieldsIn(record); }

}  // namespace loomkit::files
