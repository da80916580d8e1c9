// .xlsx: the SpreadsheetML parts of the package, found through its relationships (absolute
// or relative part names alike), each streamed once. Cells keep what they show: shared and
// inline strings (rich text runs joined, phonetic runs left out), formulas by the result the
// file holds, dates and times under a date format as dates, booleans as TRUE and FALSE.
#include "cell_format.h"
#include "opc_package.h"
#include "scheme.h"
#include "workbook.h"

#include <charconv>
#include <cmath>
#include <map>

namespace sheetrix {
namespace {

using opc::Attributes;

// Rows and columns beyond these are not kept: no spreadsheet program writes them.
constexpr size_t kMaxRows = 1048576;
constexpr size_t kMaxCols = 16384;

// The elements of SpreadsheetML that the readers below look at; every other one is Other.
enum class El : uint8_t {
  Other, Sheets, Sheet, WorkbookPr, Si, R, T, RPh, NumFmts, NumFmt, CellXfs, Xf, SheetData, Row, C, V, Is,
};

El elementOf(std::string_view name) {
  static const std::pair<std::string_view, El> names[] = {
      {"c", El::C},           {"v", El::V},           {"row", El::Row},       {"t", El::T},
      {"r", El::R},           {"is", El::Is},         {"si", El::Si},
      {"rPh", El::RPh},       {"sheetData", El::SheetData}, {"sheets", El::Sheets}, {"sheet", El::Sheet},
      {"workbookPr", El::WorkbookPr}, {"numFmts", El::NumFmts}, {"numFmt", El::NumFmt},
      {"cellXfs", El::CellXfs}, {"xf", El::Xf},
  };
  for (const auto& [n, e] : names)
    if (n == name) return e;
  return El::Other;
}

bool isSpreadsheetNs(std::string_view ns) {
  // Transitional and strict; a part written without a namespace is read alike.
  return ns.empty() || ns == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         ns == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

// A reader of SpreadsheetML elements: elements of other namespaces (extensions, markup
// compatibility) are passed over with everything in them; the path of open elements is kept.
class SmlReader : public opc::XmlHandler {
 public:
  void startElement(std::string_view ns, std::string_view name, const Attributes& atts) final {
    if (foreign_ || !isSpreadsheetNs(ns)) {
      ++foreign_;
      return;
    }
    El e = elementOf(name);
    El parent = path_.empty() ? El::Other : path_.back();
    path_.push_back(e);
    open(e, parent, atts);
  }
  void endElement(std::string_view, std::string_view) final {
    if (foreign_) {
      --foreign_;
      return;
    }
    El e = path_.back();
    path_.pop_back();
    close(e);
  }
  void characters(std::string_view text) final {
    if (!foreign_ && collecting_) collected_ += text;
  }

 protected:
  virtual void open(El e, El parent, const Attributes& atts) = 0;
  virtual void close(El e) = 0;
  bool within(El e) const {
    for (El p : path_)
      if (p == e) return true;
    return false;
  }
  // Text of the elements between collect() and take().
  void collect() { collecting_ = true; }
  std::string take() {
    collecting_ = false;
    std::string text = std::move(collected_);
    collected_.clear();
    return text;
  }
  void stopCollecting() { collecting_ = false; }

 private:
  std::vector<El> path_;
  size_t foreign_ = 0;
  bool collecting_ = false;
  std::string collected_;
};

// Parses an unsigned decimal number; false when it is not one or passes `max`.
bool parseCount(std::string_view s, size_t max, size_t& value) {
  if (s.empty()) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + size_t(c - '0');
    if (value > max) return false;
  }
  return true;
}

bool isTrue(std::string_view v) { return v == "1" || v == "true"; }

struct SheetEntry {
  std::string name, relId;
};

class WorkbookReader final : public SmlReader {
 public:
  std::vector<SheetEntry> sheets;
  bool date1904 = false;

 private:
  void open(El e, El parent, const Attributes& atts) override {
    if (e == El::Sheet && parent == El::Sheets)
      sheets.push_back(SheetEntry{std::string(atts.get("name")), std::string(atts.getQualified("id"))});
    else if (e == El::WorkbookPr)
      date1904 = isTrue(atts.get("date1904"));
  }
  void close(El) override {}
};

class SharedStringsReader final : public SmlReader {
 public:
  std::vector<std::string> strings;

 private:
  void open(El e, El parent, const Attributes&) override {
    if (e == El::Si && parent == El::Other) current_.clear();
    // The text of a string or of its runs; not its phonetic reading.
    if (e == El::T && (parent == El::Si || parent == El::R) && within(El::Si) && !within(El::RPh)) collect();
  }
  void close(El e) override {
    if (e == El::T) current_ += take();
    else if (e == El::Si) strings.push_back(decodeCharacterRuns(current_));
  }
  std::string current_;
};

class StylesReader final : public SmlReader {
 public:
  /// The date form of each cell format, by its index.
  std::vector<DateForm> forms() const {
    std::vector<DateForm> out;
    for (int id : xfFormats_) {
      auto custom = codes_.find(id);
      out.push_back(custom != codes_.end() ? dateFormOfCode(custom->second) : dateFormOfBuiltin(id));
    }
    return out;
  }

 private:
  void open(El e, El parent, const Attributes& atts) override {
    if (e == El::NumFmt && parent == El::NumFmts) codes_[number(atts.get("numFmtId"))] = std::string(atts.get("formatCode"));
    else if (e == El::Xf && parent == El::CellXfs) xfFormats_.push_back(number(atts.get("numFmtId")));
  }
  void close(El) override {}
  static int number(std::string_view s) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() ? value : 0;
  }
  std::map<int, std::string> codes_;
  std::vector<int> xfFormats_;
};

// The cells of one worksheet, row by row as the part holds them.
class WorksheetReader final : public SmlReader {
 public:
  WorksheetReader(Sheet& sheet, const std::vector<std::string>& strings, const std::vector<DateForm>& forms,
                  bool date1904)
      : builder_(sheet), strings_(strings), forms_(forms), date1904_(date1904) {}
  void finish() { builder_.finish(); }

 private:
  void open(El e, El parent, const Attributes& atts) override {
    switch (e) {
      case El::Row:
        if (parent != El::SheetData) break;
        // A row or cell without its place follows the one before it; one whose place is
        // no place of a sheet is not kept.
        if (std::string_view ref = atts.get("r"); ref.empty()) row_ = nextRow_;
        else if (size_t r; parseCount(ref, kMaxRows, r) && r > 0) row_ = r - 1;
        else row_ = kMaxRows;
        nextRow_ = row_ + 1;
        nextCol_ = 0;
        inRow_ = true;
        break;
      case El::C: {
        if (parent != El::Row || !inRow_) break;
        cell_ = Cell();
        std::string_view ref = atts.get("r");
        int col = columnOf(ref);
        // A reference that names no column of a sheet: the cell is not kept.
        cell_.col = ref.empty() ? nextCol_ : col >= 0 ? size_t(col) : kMaxCols;
        nextCol_ = cell_.col + 1;
        type_ = atts.get("t");
        size_t style = 0;
        form_ = parseCount(atts.get("s"), forms_.size(), style) && style < forms_.size() ? forms_[style] : DateForm();
        value_.clear();
        inline_.clear();
        hasValue_ = hasInline_ = false;
        inCell_ = true;
        break;
      }
      case El::V:
        if (parent == El::C && inCell_) collect();
        break;
      case El::Is:
        if (parent == El::C && inCell_) hasInline_ = true;
        break;
      case El::T:
        if ((parent == El::Is || parent == El::R) && inCell_ && within(El::Is) && !within(El::RPh)) collect();
        break;
      default:
        break;
    }
  }
  void close(El e) override {
    switch (e) {
      case El::V:
        if (inCell_) {
          value_ += take();
          hasValue_ = true;
        }
        break;
      case El::T:
        if (inCell_) inline_ += take();
        break;
      case El::C:
        if (inCell_) putCell();
        inCell_ = false;
        stopCollecting();
        break;
      case El::Row:
        inRow_ = false;
        break;
      default:
        break;
    }
  }

  // Column of a cell reference ("XFD12", "$B$3"); -1 when it names none.
  static int columnOf(std::string_view ref) {
    if (ref.starts_with("$")) ref.remove_prefix(1);
    size_t letters = 0;
    while (letters < ref.size() && ((ref[letters] >= 'A' && ref[letters] <= 'Z') || (ref[letters] >= 'a' && ref[letters] <= 'z')))
      ++letters;
    return columnIndex(ref.substr(0, letters));
  }

  void putCell() {
    if (row_ >= kMaxRows || cell_.col >= kMaxCols) return;
    if (type_ == "s") {
      size_t index = 0;
      if (!parseCount(trimmed(value_), strings_.size(), index) || index >= strings_.size()) return;
      cell_.text = strings_[index];
    } else if (type_ == "inlineStr") {
      cell_.text = decodeCharacterRuns(hasInline_ ? inline_ : value_);
    } else if (type_ == "str" || type_ == "e") {
      cell_.text = decodeCharacterRuns(value_);
    } else if (type_ == "b") {
      if (!hasValue_) return;
      cell_.text = isTrue(trimmed(value_)) ? "TRUE" : "FALSE";
    } else if (type_ == "d") {
      std::string shown = isoDateText(trimmed(value_), form_);
      cell_.text = shown.empty() ? value_ : shown;
    } else {
      putNumber();
    }
    builder_.put(row_, std::move(cell_));
  }

  void putNumber() {
    std::string_view v = trimmed(value_);
    if (v.empty()) return;  // a formula whose result the file does not hold
    double number = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(number)) {
      cell_.text = std::string(v);
      return;
    }
    cell_.text = shownNumber(number, form_, date1904_, cell_.isNumber);
    if (cell_.isNumber) cell_.number = number;
  }

  static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  }

  SheetBuilder builder_;
  const std::vector<std::string>& strings_;
  const std::vector<DateForm>& forms_;
  bool date1904_;
  size_t row_ = 0, nextRow_ = 0, nextCol_ = 0;
  bool inRow_ = false, inCell_ = false, hasValue_ = false, hasInline_ = false;
  Cell cell_;
  std::string type_;
  DateForm form_;
  std::string value_, inline_;
};

const opc::Relationship* findByType(const std::vector<opc::Relationship>& rels, std::string_view type) {
  for (const auto& r : rels)
    if (opc::typeName(r.type) == type) return &r;
  return nullptr;
}

const opc::Relationship* findById(const std::vector<opc::Relationship>& rels, std::string_view id) {
  for (const auto& r : rels)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace

bool readXlsx(const std::string& path, Workbook& book) {
  book.kind = FileKind::Xlsx;
  book.sheets.clear();
  opc::Package package;
  std::vector<opc::Relationship> rels;
  if (!package.open(path) || !package.relationships("", rels)) return false;
  const opc::Relationship* document = findByType(rels, "officeDocument");
  if (!document) return false;
  const std::string workbookPart = document->target;

  WorkbookReader workbook;
  if (!package.parse(workbookPart, workbook) || workbook.sheets.empty()) return false;
  if (!package.relationships(workbookPart, rels)) return false;

  SharedStringsReader strings;
  if (const opc::Relationship* r = findByType(rels, "sharedStrings"); r && !package.parse(r->target, strings))
    return false;
  StylesReader styles;
  if (const opc::Relationship* r = findByType(rels, "styles"); r && !package.parse(r->target, styles)) return false;
  const std::vector<DateForm> forms = styles.forms();

  for (const SheetEntry& entry : workbook.sheets) {
    // Chart and dialog sheets hold no cells.
    const opc::Relationship* r = findById(rels, entry.relId);
    if (!r || opc::typeName(r->type) != "worksheet") continue;
    Sheet sheet{entry.name, {}};
    WorksheetReader reader(sheet, strings.strings, forms, workbook.date1904);
    if (!package.parse(r->target, reader)) return false;
    reader.finish();
    book.sheets.push_back(std::move(sheet));
  }
  return !book.sheets.empty();
}

}  // namespace sheetrix
