// The workbook as the component holds it: the cell values of every sheet, nothing of the
// formatting. Readers fill it from a file, writers put it back into one.
//
// Only cells that hold text are kept, each with its own place, so that a row with one value
// in its last column or a line of many empty fields costs what it holds, not its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sheetrix {

/// One cell: its column, its text as shown (numbers in their shortest decimal form, dates as
/// YYYY-MM-DD, times as HH:MM:SS, booleans as TRUE and FALSE), and whether it was a number,
/// so that a rewritten file keeps numbers numbers.
struct Cell {
  size_t col = 0;    // from 0 (column A)
  std::string text;  // UTF-8, never empty in a sheet
  bool isNumber = false;
  double number = 0;
};

/// The cells of one row that hold text, in column order, each column once.
struct Row {
  size_t index = 0;  // row position from 0
  std::vector<Cell> cells;
};

struct Sheet {
  std::string name;       // UTF-8; may be empty (the writer then names it)
  std::vector<Row> rows;  // the rows that hold text, in row order, each position once
};

/// Fills a sheet with cells given in any order: cells that come in row and column order (as
/// files hold them) are appended; others are put in place when the sheet is finished, the last
/// value given for a place winning. Cells without text are not kept.
class SheetBuilder {
 public:
  explicit SheetBuilder(Sheet& sheet) : sheet_(sheet) {}
  ~SheetBuilder() { finish(); }
  SheetBuilder(const SheetBuilder&) = delete;
  SheetBuilder& operator=(const SheetBuilder&) = delete;

  void put(size_t row, Cell cell);
  /// \brief The cell last given for a place in the last row given; null when there is none.
  const Cell* find(size_t row, size_t col) const;
  /// \brief Puts what came out of order in place; the sheet is then in order.
  void finish();

 private:
  Sheet& sheet_;
  bool ordered_ = true;
};

/// How a delimited text file was written, so that it is written back the same way.
enum class TextEncoding { Utf8, Utf8Bom, Gbk, Utf16Le };

struct TextLayout {
  char delimiter = ',';
  TextEncoding encoding = TextEncoding::Utf8Bom;
};

enum class FileKind { Xlsx, Ods, Xls, Delimited };

struct Workbook {
  FileKind kind = FileKind::Xlsx;
  TextLayout text;  // Delimited only
  std::vector<Sheet> sheets;
};

/// \brief A number as a cell shows it: integers without a fraction or exponent (ISBNs and
/// record numbers stay whole), other values in their shortest round-trip form.
std::string numberText(double value);

// ---- Readers (read_*.cpp). Each returns false when the file is not of its kind or is
// damaged; the workbook is then left in an unspecified state. ----

/// \brief .xlsx (SpreadsheetML in an OPC package): every worksheet, through libzip and expat.
bool readXlsx(const std::string& path, Workbook& book);
/// \brief .ods through liborcus.
bool readOds(const std::string& path, Workbook& book);
/// \brief Legacy .xls (BIFF8 or BIFF5 in a compound file), the records read by our own code.
bool readXls(const std::string& path, Workbook& book);
/// \brief Delimited text (CSV, TSV): bytes of the whole file; `delimiter` 0 lets the first
/// line decide (tab, else comma, else semicolon).
bool readDelimited(const std::string& bytes, char delimiter, Workbook& book);
/// \brief The text (UTF-8) of delimited text's bytes, and the encoding found: a byte-order
/// mark, else UTF-8 when the bytes are valid UTF-8, else the ANSI code page (GBK).
std::string delimitedText(const std::string& bytes, TextEncoding& encoding);

// ---- Writers (write_*.cpp): write the whole workbook to `path` (a temporary file beside it
// renamed over it, so a failed write leaves the old file as it was). ----

/// \brief Every sheet as an .xlsx workbook through libxlsxwriter.
bool writeXlsx(const std::string& path, const Workbook& book);
/// \brief The first sheet as delimited text in book.text's delimiter and encoding (a GBK
/// file given text GBK cannot hold is written as UTF-8 with a mark instead of losing it).
bool writeDelimited(const std::string& path, const Workbook& book);
/// \brief The bytes writeDelimited writes.
std::string delimitedBytes(const Workbook& book);

}  // namespace sheetrix
