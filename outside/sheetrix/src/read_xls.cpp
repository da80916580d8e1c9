// Legacy .xls: the BIFF8 (Excel 97-2003) or BIFF5 (Excel 5.0/95) workbook stream of an OLE2
// compound file (compound_file.h), read record by record. Like the other readers it keeps
// only the cells that hold something, so a cell at IV65536 costs one cell; every length the
// file gives is checked against the record that holds it. Cells show what they show: shared,
// inline and formula strings, numbers, dates and times under a date format, booleans as TRUE
// and FALSE, errors by their name.
#include "cell_format.h"
#include "compound_file.h"
#include "workbook.h"

#include <platform/codepage.h>
#include <platform/text.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace sheetrix {
namespace {

// Record types.
enum : uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kFilePass = 0x002F, kDateMode = 0x0022, kContinue = 0x003C,
  kCodePage = 0x0042, kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0,
  kSst = 0x00FC, kLabelSst = 0x00FD, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
  kString = 0x0207, kRk = 0x027E, kFormat = 0x041E, kBof = 0x0809,
};

uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) { return uint32_t(u16(p)) | (uint32_t(u16(p + 2)) << 16); }

double f64(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

double rkNumber(uint32_t rk) {
  double d;
  if (rk & 2) {
    d = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, 8);
  }
  return rk & 1 ? d / 100 : d;
}

const char* errorName(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
  }
}

struct Record {
  uint16_t type = 0;
  const unsigned char* data = nullptr;
  size_t size = 0;
};

// The records of the workbook stream, from a given offset on.
class Records {
 public:
  explicit Records(const std::string& stream) : stream_(stream) {}
  void seek(size_t offset) { at_ = offset; }
  /// The next record; false at the end of the stream or at a record cut short.
  bool next(Record& r) {
    if (at_ + 4 > stream_.size()) return false;
    auto* p = reinterpret_cast<const unsigned char*>(stream_.data()) + at_;
    size_t size = u16(p + 2);
    if (at_ + 4 + size > stream_.size()) return false;
    r = Record{u16(p), p + 4, size};
    at_ += 4 + size;
    return true;
  }
  /// The record after the current one, without moving past it.
  bool peek(Record& r) {
    size_t at = at_;
    bool ok = next(r);
    at_ = at;
    return ok;
  }

 private:
  const std::string& stream_;
  size_t at_ = 0;
};

// Reads through a record and the CONTINUE records after it. A string whose characters go on
// in the next record starts that record with a byte of its own that says whether its
// characters take one byte or two.
class Reader {
 public:
  void add(const Record& r) { pieces_.push_back(r); }
  bool byte(uint8_t& v) {
    if (!room(1)) return false;
    v = pieces_[piece_].data[at_++];
    return true;
  }
  bool word(uint16_t& v) {
    uint8_t lo, hi;
    if (!byte(lo) || !byte(hi)) return false;
    v = uint16_t(lo | (hi << 8));
    return true;
  }
  bool dword(uint32_t& v) {
    uint16_t lo, hi;
    if (!word(lo) || !word(hi)) return false;
    v = lo | (uint32_t(hi) << 16);
    return true;
  }
  bool skip(size_t n) {
    while (n) {
      if (!room(1)) return false;
      size_t step = std::min(n, pieces_[piece_].size - at_);
      at_ += step;
      n -= step;
    }
    return true;
  }
  /// `count` characters of a BIFF8 string, one byte each (Latin-1) or two (UTF-16LE).
  bool chars(size_t count, bool wide, std::u16string& out) {
    while (count) {
      if (at_ == pieces_[piece_].size) {
        // The string goes on in the next record, which says how its characters are stored.
        if (piece_ + 1 >= pieces_.size()) return false;
        ++piece_;
        at_ = 0;
        uint8_t flags;
        if (!byte(flags)) return false;
        wide = flags & 1;
      }
      if (wide) {
        uint16_t c;
        if (!word(c)) return false;
        out += char16_t(c);
      } else {
        uint8_t c;
        if (!byte(c)) return false;
        out += char16_t(c);
      }
      --count;
    }
    return true;
  }
  /// A BIFF8 string: its character count (one byte or two) and flags, its characters, and
  /// the formatting runs and phonetic data that may follow, which are passed over.
  bool string(bool shortCount, std::string& out) {
    uint16_t count = 0;
    uint8_t flags = 0, shortN = 0;
    if (shortCount ? !byte(shortN) : !word(count)) return false;
    if (shortCount) count = shortN;
    if (!byte(flags)) return false;
    uint16_t runs = 0;
    uint32_t phonetic = 0;
    if ((flags & 0x08) && !word(runs)) return false;
    if ((flags & 0x04) && !dword(phonetic)) return false;
    std::u16string text;
    if (!chars(count, flags & 1, text) || !skip(size_t(runs) * 4) || !skip(phonetic)) return false;
    out = platform::toUtf8(text);
    return true;
  }

 private:
  // Moves to the next piece at the end of one; false when nothing is left.
  bool room(size_t) {
    while (piece_ < pieces_.size() && at_ == pieces_[piece_].size) {
      if (piece_ + 1 == pieces_.size()) return false;
      ++piece_;
      at_ = 0;
    }
    return piece_ < pieces_.size();
  }
  std::vector<Record> pieces_;
  size_t piece_ = 0;
  size_t at_ = 0;
};

// A record and the CONTINUE records that follow it.
Reader withContinues(const Record& first, Records& records) {
  Reader reader;
  reader.add(first);
  for (Record r; records.peek(r) && r.type == kContinue;) {
    records.next(r);
    reader.add(r);
  }
  return reader;
}

struct SheetEntry {
  std::string name;
  uint32_t offset = 0;
};

class Workbook97 {
 public:
  explicit Workbook97(const std::string& stream) : stream_(stream) {}

  bool read(Workbook& book) {
    Records records(stream_);
    Record r;
    if (!records.next(r) || r.type != kBof || r.size < 4) return false;
    biff8_ = u16(r.data) == 0x0600;
    std::vector<SheetEntry> sheets;
    while (records.next(r) && r.type != kEof) {
      switch (r.type) {
        case kFilePass:
          return false;  // encrypted: nothing to read without the password
        case kCodePage:
          if (r.size >= 2) codePage_ = u16(r.data);
          break;
        case kDateMode:
          if (r.size >= 2) date1904_ = u16(r.data) == 1;
          break;
        case kXf:
          if (r.size >= 4) xfFormats_.push_back(u16(r.data + 2));
          break;
        case kFormat:
          readFormat(r);
          break;
        case kSst:
          if (biff8_ && !readStrings(r, records)) return false;
          break;
        case kBoundSheet:
          // Worksheets only: charts and modules hold no cells.
          if (r.size >= 7 && r.data[5] == 0) sheets.push_back(SheetEntry{shortText(r.data + 6, r.size - 6), u32(r.data)});
          break;
        default:
          break;
      }
    }
    for (const SheetEntry& entry : sheets) {
      Sheet sheet{entry.name, {}};
      readSheet(entry.offset, sheet);
      book.sheets.push_back(std::move(sheet));
    }
    return !book.sheets.empty();
  }

 private:
  // Text of 8-bit characters in the workbook's code page (BIFF5).
  std::string narrow(const unsigned char* p, size_t n) const {
    std::string_view bytes(reinterpret_cast<const char*>(p), n);
    int cp = codePage_ == 1200 || codePage_ == 0 ? platform::CP_ACP : codePage_ == 32769 ? 1252 : codePage_;
    std::u16string text = platform::toWide(cp, bytes);
    if (text.empty() && n) text = platform::toWide(platform::CP_ACP, bytes);
    return platform::toUtf8(text);
  }

  // A sheet name or format code: a count of one byte, then (BIFF8) flags and characters.
  std::string shortText(const unsigned char* p, size_t size) const {
    if (size < 1) return {};
    size_t count = p[0];
    if (!biff8_) return narrow(p + 1, std::min(count, size - 1));
    Reader reader;
    reader.add(Record{0, p, size});
    std::string text;
    return reader.string(true, text) ? text : std::string();
  }

  void readFormat(const Record& r) {
    if (r.size < 3) return;
    std::string code;
    if (biff8_) {
      Reader reader;
      reader.add(Record{0, r.data + 2, r.size - 2});
      if (!reader.string(false, code)) return;
    } else {
      code = narrow(r.data + 3, std::min<size_t>(r.data[2], r.size - 3));
    }
    formatCodes_[u16(r.data)] = code;
  }

  bool readStrings(const Record& first, Records& records) {
    Reader reader = withContinues(first, records);
    uint32_t total, unique;
    if (!reader.dword(total) || !reader.dword(unique)) return false;
    // The count is the file's word: strings are read while they are there.
    for (uint32_t i = 0; i < unique; ++i) {
      std::string text;
      if (!reader.string(false, text)) break;
      strings_.push_back(std::move(text));
    }
    return true;
  }

  DateForm formOf(uint16_t xf) const {
    if (xf >= xfFormats_.size()) return {};
    uint16_t id = xfFormats_[xf];
    auto custom = formatCodes_.find(id);
    return custom != formatCodes_.end() ? dateFormOfCode(custom->second) : dateFormOfBuiltin(id);
  }

  Cell number(uint16_t col, uint16_t xf, double value) const {
    // No spreadsheet holds a number that is none: such bits show as the error they are.
    if (!std::isfinite(value)) return text(col, errorName(0x24));
    Cell cell;
    cell.col = col;
    cell.text = shownNumber(value, formOf(xf), date1904_, cell.isNumber);
    if (cell.isNumber) cell.number = value;
    return cell;
  }

  static Cell text(uint16_t col, std::string text) {
    Cell cell;
    cell.col = col;
    cell.text = std::move(text);
    return cell;
  }

  void readSheet(uint32_t offset, Sheet& sheet) {
    Records records(stream_);
    records.seek(offset);
    Record r;
    if (!records.next(r) || r.type != kBof) return;
    SheetBuilder builder(sheet);
    // Columns past IV are no place of such a sheet: a cell there is not kept.
    auto put = [&](uint16_t row, Cell cell) {
      if (cell.col < 256) builder.put(row, std::move(cell));
    };
    std::optional<std::pair<uint16_t, uint16_t>> pendingString;  // a formula whose string follows
    while (records.next(r) && r.type != kEof) {
      if (r.type != kString && r.type != kContinue) pendingString.reset();
      if (r.size < 6 && r.type != kString) continue;
      const uint16_t row = r.size >= 2 ? u16(r.data) : 0, col = r.size >= 4 ? u16(r.data + 2) : 0;
      const uint16_t xf = r.size >= 6 ? u16(r.data + 4) : 0;
      switch (r.type) {
        case kLabelSst:
          if (r.size >= 10 && u32(r.data + 6) < strings_.size()) put(row, text(col, strings_[u32(r.data + 6)]));
          break;
        case kLabel:
        case kRString:
          if (biff8_) {
            Reader reader = withContinues(Record{r.type, r.data + 6, r.size - 6}, records);
            std::string s;
            if (reader.string(false, s)) put(row, text(col, std::move(s)));
          } else if (r.size >= 8) {
            put(row, text(col, narrow(r.data + 8, std::min<size_t>(u16(r.data + 6), r.size - 8))));
          }
          break;
        case kNumber:
          if (r.size >= 14) put(row, number(col, xf, f64(r.data + 6)));
          break;
        case kRk:
          if (r.size >= 10) put(row, number(col, xf, rkNumber(u32(r.data + 6))));
          break;
        case kMulRk:
          for (size_t at = 4, c = col; at + 6 <= r.size - 2; at += 6, ++c)
            put(row, number(uint16_t(c), u16(r.data + at), rkNumber(u32(r.data + at + 2))));
          break;
        case kBoolErr:
          if (r.size >= 8)
            put(row, text(col, r.data[7] ? errorName(r.data[6]) : r.data[6] ? "TRUE" : "FALSE"));
          break;
        case kFormula:
          if (r.size < 14) break;
          if (u16(r.data + 12) != 0xFFFF) put(row, number(col, xf, f64(r.data + 6)));
          else if (r.data[6] == 0) pendingString.emplace(row, col);
          else if (r.data[6] == 1) put(row, text(col, r.data[8] ? "TRUE" : "FALSE"));
          else if (r.data[6] == 2) put(row, text(col, errorName(r.data[8])));
          break;
        case kString:
          if (pendingString) {
            std::string s;
            if (biff8_) {
              Reader reader = withContinues(r, records);
              if (!reader.string(false, s)) s.clear();
            } else if (r.size >= 2) {
              s = narrow(r.data + 2, std::min<size_t>(u16(r.data), r.size - 2));
            }
            put(pendingString->first, text(pendingString->second, std::move(s)));
            pendingString.reset();
          }
          break;
        default:
          break;
      }
    }
  }

  const std::string& stream_;
  bool biff8_ = true;
  bool date1904_ = false;
  int codePage_ = 0;
  std::vector<uint16_t> xfFormats_;
  std::map<uint16_t, std::string> formatCodes_;
  std::vector<std::string> strings_;
};

// The workbook stream of the compound file; false when there is none.
bool workbookStream(const std::string& path, std::string& stream) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  CompoundFile file;
  return file.open(std::move(bytes)) && (file.stream("Workbook", stream) || file.stream("Book", stream));
}

}  // namespace

bool readXls(const std::string& path, Workbook& book) {
  book.kind = FileKind::Xls;
  book.sheets.clear();
  std::string stream;
  if (!workbookStream(path, stream)) return false;
  return Workbook97(stream).read(book);
}

}  // namespace sheetrix
